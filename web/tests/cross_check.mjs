// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Same figures in the page as on the desktop: runs the WebAssembly build and
// the native command-line tool, the same code built twice, over one file of
// generated tables and compares what they write, byte for byte: every
// figure's text, every iteration count, every sentence; and their workbooks
// part by part (the tool deflates its parts, the page stores them), the
// page's read back by Python's zipfile, which checks every CRC, and
// openpyxl, as a spreadsheet reads it.
//
//   node cross_check.mjs QUINDLE_TABLES MODULE.js
//
// The sheets' build, quindle_tables_module.js, is the one beside MODULE.js
// (the window's).

import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

import {assertSameParts} from './zip_parts.mjs';

const [tool, modulePath] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const quindle = await require(path.resolve(path.dirname(modulePath),
    'quindle_tables_module.js'))();
// The columns in the order of the window's fields, Text1 to Text8.
const fields = ['UI', 'UG', 'IG', 'UIG', 'U', 'I', 'G', 'other'];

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

// How many tables of each kind. A table with negative counts may neither
// settle nor repeat, and run the full 10,000,000 iterations, so they are
// few.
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

// Every field quoted, so that any text reaches the reading as it is.
const quote = (text) => `"${text.replace(/"/g, '""')}"`;
const input = ['table', ...fields].join(',') + '\n' +
    tables.map((t, i) => [String(i + 1), ...t].map(quote).join(',') + '\n')
        .join('');

if (process.env.QUINDLE_PRINT_TABLES) {
  process.stdout.write(input);
  process.exit(0);
}

const started = Date.now();
const native = spawnSync(tool, ['--quiet'],
    {input, maxBuffer: 1 << 28, encoding: 'utf8'});
if (native.status !== 0 && native.status !== 1) {
  console.error(`${tool} failed: ${native.stderr}`);
  process.exit(1);
}
const nativeMs = Date.now() - started;

const wasmStarted = Date.now();
const wasm = quindle.convertTables(input, false);
const wasmMs = Date.now() - wasmStarted;
if (wasm.error) {
  console.error(`the WebAssembly build refused the file: ${wasm.error}`);
  process.exit(1);
}

const nativeLines = native.stdout.split('\n');
const wasmLines = wasm.output.split('\n');
let differing = 0;
for (let i = 0; i < Math.max(nativeLines.length, wasmLines.length); ++i) {
  if (nativeLines[i] === wasmLines[i]) continue;
  if (++differing <= 10) {
    console.error(`line ${i + 1}\n  native: ${nativeLines[i]}\n` +
                  `  wasm:   ${wasmLines[i]}`);
  }
}
const refused = nativeLines.filter((l) => !l.endsWith(',')).length - 2;
const same = !differing && (native.status === 0) === wasm.allComputed;
console.log(`${tables.length} tables (${refused} with a sentence), native ` +
            `${nativeMs} ms, WebAssembly ${wasmMs} ms: ` +
            (same ? 'all the same, PASS' : `${differing} lines differ, FAIL`));

// The workbooks: the tool's, and the one the page's view saves.
const nativeBook = spawnSync(tool, ['--quiet', '--format', 'xlsx'],
    {input, maxBuffer: 1 << 30});
const sheet = new quindle.TablesSheet();
sheet.append(Buffer.from(input));
sheet.read(false, false, 'tables', '',
    {standardErrors: false, bootstrap: false});
const wasmBook = Buffer.from(sheet.workbook());
sheet.delete();
let booksSame = nativeBook.status === native.status;
try {
  assertSameParts(wasmBook, nativeBook.stdout);
} catch (e) {
  console.error(e.message);
  booksSame = false;
}
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quindle-cross-'));
const bookPath = path.join(folder, 'page.xlsx');
fs.writeFileSync(bookPath, wasmBook);
const read = spawnSync('/usr/bin/python3', ['-c', `
import sys, zipfile, openpyxl
with zipfile.ZipFile(sys.argv[1]) as book:
    assert book.testzip() is None
    assert {i.compress_type for i in book.infolist()} == {zipfile.ZIP_STORED}
rows = openpyxl.load_workbook(sys.argv[1]).active.max_row
assert rows == int(sys.argv[2]) + 1, rows
`, bookPath, String(tables.length)], {encoding: 'utf8'});
fs.rmSync(folder, {recursive: true});
if (read.status !== 0) {
  console.error(`Python could not read the page's workbook: ${read.stderr}`);
  booksSame = false;
}
console.log(`workbooks: native ${nativeBook.stdout.length} bytes, ` +
            `WebAssembly ${wasmBook.length} bytes (stored): ` +
            (booksSame ? 'the same parts, PASS' : 'FAIL'));
process.exit(same && booksSame ? 0 : 1);
