// Lists the page's functions longer than a number of lines, longest first, with the largest
// source files: a figure for reviews, not a gate (ESLint's max-lines-per-function is that).
//   node lint/longFunctions.mjs [lines=100] [files=10]
import { createRequire } from 'node:module';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const ts = require('typescript-classic');

const limit = Number(process.argv[2] ?? 100);
const fileCount = Number(process.argv[3] ?? 10);
const src = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'src');

function walk(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) walk(path, out);
    else if (/\.(tsx?|css)$/.test(name)) out.push(path);
  }
  return out;
}

/** A function's name: its own, or the variable, property or call it is handed to. */
function nameOf(node, file) {
  if (node.name) return node.name.getText(file);
  const parent = node.parent;
  if (ts.isVariableDeclaration(parent) || ts.isPropertyAssignment(parent)) return parent.name.getText(file);
  if (ts.isCallExpression(parent)) return `${parent.expression.getText(file).slice(0, 30)}(…)`;
  return '(anonymous)';
}

const found = [];
const files = walk(src);
for (const path of files) {
  if (!/\.tsx?$/.test(path) || /\.test\.tsx?$/.test(path)) continue;
  const file = ts.createSourceFile(path, readFileSync(path, 'utf8'), ts.ScriptTarget.Latest, true);
  const visit = (node) => {
    if (ts.isFunctionLike(node) && node.body) {
      const start = file.getLineAndCharacterOfPosition(node.getStart(file)).line;
      const end = file.getLineAndCharacterOfPosition(node.getEnd()).line;
      const lines = end - start + 1;
      if (lines > limit) found.push({ lines, name: nameOf(node, file), where: `${relative(src, path)}:${start + 1}` });
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
}
found.sort((a, b) => b.lines - a.lines);
console.log(`functions over ${limit} lines (tests left out): ${found.length}`);
for (const f of found) console.log(`  ${String(f.lines).padStart(4)}  ${f.name}  ${f.where}`);
const sizes = files
  .map((path) => ({ path: relative(src, path), lines: readFileSync(path, 'utf8').split('\n').length - 1 }))
  .sort((a, b) => b.lines - a.lines)
  .slice(0, fileCount);
console.log(`largest files:`);
for (const s of sizes) console.log(`  ${String(s.lines).padStart(5)}  ${s.path}`);
