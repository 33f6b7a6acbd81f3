// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the page costs in Chromium, by the browser's own clock: a Run of the
// slow table (1 in U, I and G), timed inside the page from the click to the
// last field written, beside the native calc_bench figure for the same
// table; the time from opening the page to the focus in the first field (and
// to the calculation being ready); and the page's size. Not a test: it
// prints figures.
//
//   node bench/page_bench.mjs build/web/quindle.html [build/release/bench/calc_bench]
// (run from the repository, after scripts/web and `npm ci` in web/tests)

import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch} from '../web/tests/browser.mjs';

const [pagePath, nativeBench] = process.argv.slice(2);
const url = pathToFileURL(path.resolve(pagePath)).href;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await launch();

const opening = [];
for (let i = 0; i < 15; ++i) {
  const page = await browser.context.newPage();
  await page.goto(url);
  await page.waitForSelector('html[data-ready]');
  opening.push(await page.evaluate(() => ['quindle-focus', 'quindle-ready']
      .map((m) => performance.getEntriesByName(m)[0].startTime)));
  await page.close();
}

// The first Run on a page just opened, a second after it opened (the
// researcher types meanwhile), then 20 more.
const page = await browser.context.newPage();
await page.goto(url);
await page.waitForSelector('html[data-ready]');
await page.waitForTimeout(Number(process.env.QUINDLE_BENCH_PAUSE || 1000));
const runs = await page.evaluate(async () => {
  // Text5, Text6 and Text7 hold U, I and G.
  for (const [field, text] of [['Text5', '1'], ['Text6', '1'], ['Text7', '1']]) {
    document.getElementById(field).value = text;
  }
  const form = document.getElementById('Form1');
  const times = [];
  let iterations = 0;
  for (let i = 0; i < 21; ++i) {
    const started = performance.now();
    const result = await new Promise((resolve) => {
      form.addEventListener('quindle-run', (e) => resolve(e.detail),
          {once: true});
      document.getElementById('Command1').click();
    });
    times.push(performance.now() - started);
    iterations = result.iterations;
  }
  return {times, iterations};
});
await browser.close();

const pageRun = median(runs.times);
const firstRun = runs.times[0];
if (process.env.QUINDLE_BENCH_VERBOSE) console.log(runs.times.map((t) => t.toFixed(1)).join(" "));
console.log(`page size: ${fs.statSync(pagePath).size} bytes`);
console.log(`open to first focus: median ${median(opening.map((o) => o[0]))
    .toFixed(1)} ms, to the calculation ready: median ${
  median(opening.map((o) => o[1])).toFixed(1)} ms (15 openings)`);
console.log(`slow table in the page: first Run ${firstRun.toFixed(2)} ms, ` +
            `median ${pageRun.toFixed(2)} ms a Run ` +
            `(${runs.iterations} fitting iterations, 21 Runs)`);
if (nativeBench) {
  const out = JSON.parse(execFileSync(nativeBench, [
    '--benchmark_filter=BM_SlowTable', '--benchmark_repetitions=5',
    '--benchmark_format=json'], {encoding: 'utf8'}));
  const native = out.benchmarks.find((b) => b.aggregate_name === 'median');
  const nativeMs = native.real_time;  // the benchmark reports milliseconds
  console.log(`slow table natively (calc_bench): median ${nativeMs.toFixed(2)}` +
              ` ms; page / native = ${(pageRun / nativeMs).toFixed(2)} ` +
              `(first Run ${(firstRun / nativeMs).toFixed(2)})`);
}
