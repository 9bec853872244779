// The page's floors, read from its import graph. Each folder under src/ is an area; an area is
// entered only through its index.ts (a sub-folder with an index.ts of its own is a door too), and
// an import never runs from a lower layer to a higher one. Test suites are held to the same doors:
// what they mock (vi.mock) is an import like any other. Fakes under src/testing/ are for tests
// only; they sit above every layer, may reach inside the area whose state they fake or reset, and
// no production module may use them.
//   node lint/imports.mjs           prints what it checked and every finding; fails on any
//   node lint/imports.mjs --graph   also prints, per area, the areas it uses and who uses it
import { createRequire } from 'node:module';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const ts = require('typescript-classic');

// Lowest first; an area may use its own layer and those below.
const layers = [
  ['shell', 'common'],
  ['render', 'dialogs'],
  ['vault', 'editor', 'themes', 'preview'],
  ['import', 'wechat', 'update', 'agent'],
  ['app'],
];
const layerOf = new Map(layers.flatMap((names, i) => names.map((n) => [n, i])));
const TESTING = 'testing';
const ENTRY = '(entry)';
const TOP = layers.length;

const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const src = join(web, 'src');
const sourceFile = /\.(tsx?|mjs|js)$/;

function walk(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path, out);
    else if (sourceFile.test(name) && !name.endsWith('.d.ts')) out.push(path);
  }
  return out;
}

const rel = (path) => relative(src, path).split(sep).join('/');
const areaOf = (path) => {
  const parts = rel(path).split('/');
  return parts.length === 1 ? ENTRY : parts[0];
};
const isTest = (path) => /\.test\.tsx?$/.test(path);
const layerOfArea = (area) => (area === ENTRY || area === TESTING ? TOP : layerOf.get(area));

// The module specifiers a file names: imports, re-exports, dynamic imports, the suites' mocks and
// `new URL('./x', import.meta.url)` (how a worker is loaded).
function specifiers(path) {
  const text = readFileSync(path, 'utf8');
  const file = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true);
  const found = [];
  const literal = (node) => (node && ts.isStringLiteralLike(node) ? node.text : null);
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      found.push(literal(node.moduleSpecifier));
    } else if (ts.isCallExpression(node)) {
      const callee = node.expression;
      const name = callee.getText(file);
      if (callee.kind === ts.SyntaxKind.ImportKeyword || /^vi\.(mock|doMock|importActual|unmock)$/.test(name)) {
        found.push(literal(node.arguments[0]));
      }
    } else if (ts.isNewExpression(node) && node.expression.getText(file) === 'URL' && node.arguments?.length === 2) {
      if (node.arguments[1].getText(file) === 'import.meta.url') found.push(literal(node.arguments[0]));
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument)) {
      found.push(literal(node.argument.literal));
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return found.filter((s) => s !== null && s.startsWith('.'));
}

function resolveSpecifier(from, specifier) {
  const base = resolve(dirname(from), specifier.replace(/\?.*$/, ''));
  const tries = [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')];
  return tries.find((p) => existsSync(p) && statSync(p).isFile()) ?? null;
}

// A file is a door when it is the index of its area or of a sub-folder of it.
const isDoor = (path) => /^index\.tsx?$/.test(path.split(sep).pop());

const files = walk(src);
const findings = [];
const edges = [];
let checked = 0;
for (const from of files) {
  const fromArea = areaOf(from);
  for (const specifier of specifiers(from)) {
    const to = resolveSpecifier(from, specifier);
    const where = `${rel(from)}: '${specifier}'`;
    if (!to) {
      findings.push(`unresolved ${where}`);
      continue;
    }
    if (!to.startsWith(src + sep)) continue;
    checked++;
    const toArea = areaOf(to);
    if (toArea === fromArea) continue;
    edges.push([fromArea, toArea]);
    const script = sourceFile.test(to);
    if (toArea === TESTING) {
      if (!isTest(from)) findings.push(`test fake in production ${where}`);
    } else if (layerOfArea(toArea) > layerOfArea(fromArea)) {
      findings.push(`upward ${where} (${fromArea} ${layerOfArea(fromArea)} → ${toArea} ${layerOfArea(toArea)})`);
    }
    if (script && fromArea !== TESTING && toArea !== TESTING && !isDoor(to)) findings.push(`deep ${where} → ${rel(to)}`);
  }
}

const areas = [...new Set(files.map(areaOf))].filter((a) => a !== ENTRY).sort();
for (const area of areas) {
  if (area !== TESTING && !layerOf.has(area)) findings.push(`area ${area}/ has no layer`);
}
for (const area of layerOf.keys()) {
  if (!areas.includes(area)) continue;
  const entered = edges.some(([, to]) => to === area);
  if (!existsSync(join(src, area, 'index.ts')) && entered) findings.push(`area ${area}/ is imported but has no index.ts`);
}

const users = (area) => [...new Set(edges.filter(([, to]) => to === area).map(([from]) => from))].sort();
const uses = (area) => [...new Set(edges.filter(([from]) => from === area).map(([, to]) => to))].sort();
if (process.argv.includes('--graph')) {
  for (const area of [...areas, ENTRY]) {
    console.log(`imports: ${area} uses [${uses(area).join(', ')}], used by [${users(area).join(', ')}]`);
  }
}
const kinds = ['upward', 'deep', 'test fake', 'unresolved', 'area'];
const count = (kind) => findings.filter((f) => f.startsWith(kind)).length;
for (const f of findings) console.log(`imports: ${f}`);
console.log(
  `imports: ${files.length} files, ${checked} imports within src/, ${edges.length} across areas; ` +
    kinds.map((k) => `${count(k)} ${k}`).join(', '),
);
const unentered = areas.filter((a) => a !== TESTING && users(a).length === 0);
if (unentered.length) console.log(`imports: imported by no other area: ${unentered.join(', ')}`);
for (const area of areas) {
  const by = users(area);
  if (by.length === 1 && by[0] === ENTRY) console.log(`imports: ${area}/ is imported only by the page's entry`);
}
process.exit(findings.length ? 1 : 0);
