// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The DuckDB query of docs/openalex.md, taken from the page itself, run over
// the test files of works: it must give the table of counts that
// `quindle-tables --openalex` counts, cell for cell.
//
//   node openalex_sql_test.mjs QUINDLE_TABLES DATA_FOLDER DOCS_PAGE
import { DuckDBInstance } from '@duckdb/node-api';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';

const [tool, dataFolder, page] = process.argv.slice(2);
const data = path.join(dataFolder, 'openalex');
const query = readFileSync(page, 'utf8').match(/```sql\n-- duckdb\n([\s\S]*?)```/)[1];
const pattern = "'openalex-snapshot/data/works/*/*.gz'";
if (!query.includes(pattern)) throw new Error(`the query reads no ${pattern}`);

// The files of works DuckDB reads as they are: one a line, pretty-printed one
// after another, arrays, gzip by name, and the same works twice over two
// files.
const cases = [
  ['works.jsonl'],
  ['works.jsonl.gz'],
  ['works-stream.json'],
  ['works-array.json'],
  ['works-array-pretty.json'],
  ['works-part1.jsonl', 'works-part2.jsonl'],
  ['works.jsonl', 'works-part2.jsonl', 'works-array.json'],
];

const instance = await DuckDBInstance.create(':memory:');
const connection = await instance.connect();
let failed = 0;
for (const files of cases) {
  const paths = files.map((f) => path.join(data, f));
  const list = `[${paths.map((p) => `'${p.replaceAll("'", "''")}'`).join(', ')}]`;
  const reader = await connection.runAndReadAll(query.replace(pattern, list));
  const fromSql = reader
    .getRows()
    .map((row) => row.map((v) => (v === null ? '' : String(v))).join(','));
  let output;
  try {
    output = execFileSync(tool, ['--quiet', '--openalex', ...paths], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch (e) {
    output = e.stdout;  // status 1: some work unplaced
  }
  const fromTool = output
    .trim()
    .split('\n')
    .slice(1)
    .map((line) => line.split(',').slice(0, 10).join(','));
  const same = JSON.stringify(fromSql) === JSON.stringify(fromTool);
  console.log(`${same ? 'ok' : 'FAIL'}: ${files.join(' ')}`);
  if (!same) {
    failed += 1;
    console.log(`  DuckDB: ${fromSql.join(' | ')}\n  tool:   ${fromTool.join(' | ')}`);
  }
}
connection.closeSync();
if (failed > 0) process.exit(1);
console.log(`DuckDB: the counts of quindle-tables --openalex in ${cases.length} cases`);
