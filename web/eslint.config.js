// Lints the page's sources, the end-to-end tests and the bridge's page half: the recommended
// JavaScript and TypeScript rules and React's rules of hooks. Formatting is Prettier's job, not the linter's.
import './lint/classicTypescript.cjs';
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  { ignores: ['node_modules/', 'bench/results/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // A parameter kept for the signature's sake is named with a leading underscore.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // Failures become the user's own sentence on purpose; the network layer's original error can
      // quote a URL with the access token in it, so it is not carried along as a cause.
      'preserve-caught-error': 'off',
    },
  },
  {
    files: ['**/*.{js,mjs,cjs}', 'vite.config.ts'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // The end-to-end tests (linted from the repository's root, see scripts/lint): Node scripts whose
    // page.evaluate callbacks run in the page.
    files: ['tests/e2e/**/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser, qt: 'readonly', QWebChannel: 'readonly' } },
  },
  {
    // The page half of the bridge, a plain script the shell installs before the page's own, after
    // qwebchannel.js.
    files: ['src/shell/bootstrap.js'],
    languageOptions: { sourceType: 'script', globals: { ...globals.browser, qt: 'readonly', QWebChannel: 'readonly' } },
  },
  {
    files: ['**/*.cjs'],
    languageOptions: { sourceType: 'commonjs' },
    rules: { '@typescript-eslint/no-require-imports': 'off' },
  },
);
