// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Same figures in the page as on the desktop: runs the WebAssembly build and
// the native build of the same code over generated tables and compares what
// the window would show after each (the four result texts, the iteration
// count, the message and the field it names), byte for byte.
//
//   node cross_check.mjs NATIVE_PRINTER MODULE.js

import {spawnSync} from 'node:child_process';
import {createRequire} from 'node:module';
import path from 'node:path';

const [printer, modulePath] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const quindle = await require(path.resolve(modulePath))();
const fields = quindle.describeWindow().controls.filter((c) => c.count)
    .map((c) => c.name);

// A small generator with a fixed seed, so every run checks the same tables.
let seed = 0x9E3779B9;
const random = () => {
  seed ^= seed << 13; seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5; seed >>>= 0;
  return seed / 2 ** 32;
};
const pick = (items) => items[Math.floor(random() * items.length)];
const integer = (n) => Math.floor(random() * n);

const unreadable = [
  '12a', 'abc', '1,5', '--1', '+-1', '+', '-', '.', '1e', 'e5', 'inf', 'nan',
  '-inf', 'NaN', '0x10', '1 2', '\t7', '7\t', '1.2.3', '٣', '１２', '½',
  '\u00a012', '12\u00a0', 'x'.repeat(60), 'é'.repeat(30), '€'.repeat(25),
  '"', '\\', '\x01', '1e40', '-1e40', '1e-50', '3.5e38', '1' + '0'.repeat(40),
];
const blank = ['', ' ', '  ', '    '];

// How many tables of each kind. Nearly half the tables with negative counts
// never settle and run the full 10,000,000 iterations, so they are few.
const kinds = [
  [2000, () => String(integer(200))],
  [1500, () => random() < 0.5 ? pick(blank) : String(integer(20))],
  [2000, () => (random() * 100).toFixed(integer(6))],
  [1500, () => `${(random() * 10).toFixed(2)}e${integer(7) - 3}`],
  [1000, () => ' '.repeat(integer(3)) + String(integer(99)) +
      ' '.repeat(integer(3))],
  [1000, () => String(pick([16777216, 16777215, 16777217, 16777218, 8388608,
    1, 0, 2, 3]) + (random() < 0.3 ? integer(3) : 0))],
  [1500, () => random() < 0.3 ? pick(unreadable) : String(integer(9))],
  [300, () => pick(['1e30', '3e38', '1e-30', '1e20', '1', '3.4e38'])],
  [20, () => String(integer(60) - 30)],
  [20, () => pick(['+', '-', '']) + String(integer(50))],
  [20, () => pick(['3e38', '-3e38', '1e30', '-1e30', '1', '-1', ''])],
];

const tables = [];
for (const [count, make] of kinds) {
  for (let n = 0; n < count; ++n) tables.push(fields.map(() => make()));
}
// Tables that fit slowly (an empty cell or margin), and ones that never
// settle; field order Text1 to Text8 is UI, UG, IG, UIG, U, I, G, other.
tables.push(
    ['', '', '', '', '1', '1', '1', ''],
    ['1', '1', '1', '', '', '', '', ''],
    ['', '', '', '1', '1', '1', '1', ''],
    ['', '', '', '', '2', '3', '5', '0'],
    ['', '', '1', '', '-1', '-1', '', ''],
    // Repeats only after some thousand iterations, with subnormal values.
    ['2', '11', '4', '-1', '12', '1', '13', ''],
    // Margin sums overflow.
    ['2', '-2', '', '', '2', '-2', '', '1e-38'],
    ['10', '20', '30', '40', '50', '60', '70', '80'],
    ['', '', '', '', '', '', ' ', ''],
);

const escape = (text) => text.replace(/[\x00-\x1f\\]/g,
    (c) => `\\x${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`);
const input = [fields, ...tables].map((t) => t.map(escape).join('\t'))
    .join('\n') + '\n';

if (process.env.QUINDLE_PRINT_TABLES) {
  process.stdout.write(input);
  process.exit(0);
}

const started = Date.now();
const native = spawnSync(printer, {input, maxBuffer: 1 << 28, encoding: 'utf8'});
if (native.status !== 0) {
  console.error(`${printer} failed: ${native.stderr}`);
  process.exit(1);
}
const nativeLines = native.stdout.split('\n').slice(0, -1);
const nativeMs = Date.now() - started;

const wasmStarted = Date.now();
const wasmLines = tables.map((table) => {
  const texts = Object.fromEntries(fields.map((f, i) => [f, table[i]]));
  const r = quindle.run(texts);
  return r.shown.map(({field, text}) => `${field}=${escape(text)}\t`).join('') +
      `iterations=${r.iterations}\tfield=${r.refusedField}` +
      `\tmessage=${escape(r.message)}`;
});
const wasmMs = Date.now() - wasmStarted;

let differing = 0;
for (let i = 0; i < tables.length; ++i) {
  if (nativeLines[i] === wasmLines[i]) continue;
  if (++differing <= 10) {
    console.error(`table ${JSON.stringify(tables[i])}\n` +
                  `  native: ${nativeLines[i]}\n  wasm:   ${wasmLines[i]}`);
  }
}
const refused = wasmLines.filter((l) => !l.endsWith('message=')).length;
console.log(`${tables.length} tables (${refused} with a message), native ` +
            `${nativeMs} ms, WebAssembly ${wasmMs} ms: ` +
            (differing || nativeLines.length !== tables.length ?
              `${differing} differ, FAIL` : 'all the same, PASS'));
process.exit(differing || nativeLines.length !== tables.length ? 1 : 0);
