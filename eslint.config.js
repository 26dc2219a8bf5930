'use strict';
// ESLint over the repository's JavaScript: CommonJS scripts in strict mode
// ('use strict' at the top of each file) with node's globals, and ES modules
// where a file ends in .mjs. The recommended rules; no formatting rules.

const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  {
    // What the builds, set-up and tests make, and what npm installs.
    ignores: ['node_modules/', 'build/', '.cache/', '**/prebuilds/', 'tests/packages/app/node_modules/'],
  },
  js.configs.recommended,
  {
    files: ['**/*.js', '**/*.cjs'],
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'commonjs',
      globals: { ...globals.node },
    },
    rules: {
      strict: ['error', 'global'],
    },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'module',
      globals: { ...globals.node },
    },
  },
  {
    rules: {
      // An unused parameter before a used one keeps a callback's signature,
      // and a name starting with _ says one is meant to be unused; a
      // property named beside a rest element (`const { a, ...rest } = o`)
      // is what the rest leaves out.
      'no-unused-vars': ['error', { args: 'after-used', argsIgnorePattern: '^_', ignoreRestSiblings: true }],
    },
  },
];
