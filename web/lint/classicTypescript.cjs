// The page is type-checked by the native TypeScript compiler, which has no JavaScript API;
// typescript-eslint parses with the classic compiler, installed as typescript-classic. Requests
// for 'typescript' made by the linter's own packages are answered with that one.
const Module = require('node:module');
const path = require('node:path');

const classic = require.resolve('typescript-classic');
const sep = path.sep;
const linterPackages = [`${sep}@typescript-eslint${sep}`, `${sep}ts-api-utils${sep}`, `${sep}typescript-eslint${sep}`];
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, parent, ...rest) {
  if (request === 'typescript' && linterPackages.some((p) => parent?.filename?.includes(p))) return classic;
  return resolve.call(this, request, parent, ...rest);
};
