// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the Many tables view costs in Chromium: 100,000 realistic rows (a
// year, a country, eight counts of papers, about one cell in twenty empty)
// from the paste to the full table and chart, by the browser's own clock,
// beside quindle-tables on the same rows in the same run (one thread a core);
// and what the page's main thread does meanwhile: its long tasks (over
// 50 ms), counted by a long-task observer, and the longest, and the longest
// frame, from a frame callback's gaps; and, as wall times swing with the
// machine's load, the processor time of the page's main thread (from
// Chromium's trace of its tasks): in all, and of its longest task. Each
// repeat pastes the sheet three times, each into a view opened three seconds
// before, as a researcher's would be: left to compute as a researcher waits
// for it (still); with the table scrolled all the while by three rows a
// frame, 4,300 pixels a second, as a fast wheel does (wheeled); and by a
// screen a frame, every row in view new in every frame, the most the page
// can be asked to draw (flung). Not a test: it prints figures.
//
//   node bench/tables_view_bench.mjs build/web/quindle.html \
//     build/release/tool/quindle-tables [ROWS] [REPEATS]
// (run from the repository, after scripts/web and `npm ci` in web/tests)

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

import {launch} from '../web/tests/browser.mjs';
import {realisticRows, sheetText, tool} from '../web/tests/tables_sheets.mjs';

const [pagePath, toolPath, rowsArg, repeatsArg] = process.argv.slice(2);
const rows = Number(rowsArg || 100000);
const repeats = Number(repeatsArg || 3);
const sheet = sheetText(realisticRows(rows, 2026));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const browser = await launch();
const toolMs = [];
const steps = {still: 0, wheeled: 72, flung: 480};
const runs = {still: [], wheeled: [], flung: []};
let workers = 0;
for (let i = 0; i < repeats; ++i) {
  const started = performance.now();
  const expected = tool(toolPath, sheet);
  toolMs.push(performance.now() - started);
  for (const mode of Object.keys(runs)) {
    const run = await paste(steps[mode], expected);
    runs[mode].push(run);
    workers = run.workers;
    console.log(`run ${i + 1}, ${mode}: quindle-tables ` +
        `${toolMs.at(-1).toFixed(0)} ms, view ${run.ms.toFixed(0)} ms, ` +
        `longest frame ${run.longestFrame.toFixed(0)} ms, ${run.longTasks} ` +
        `long tasks, the longest ${run.longestTask.toFixed(0)} ms; main ` +
        `thread ${run.cpu.total.toFixed(0)} ms of processor time, ` +
        `${run.cpu.long} tasks over 50 ms of it, the longest ` +
        `${run.cpu.longest.toFixed(0)} ms (load average ` +
        `${os.loadavg()[0].toFixed(2)})`);
  }
}
await browser.close();
const toolMedian = median(toolMs);
console.log(`${rows} rows, ${workers} workers and one more while the page is idle, ${(sheet.length / 1e6).toFixed(1)} MB ` +
    `pasted; the saved CSV the same bytes as the tool's; median of ` +
    `${repeats}: quindle-tables ${toolMedian.toFixed(0)} ms`);
for (const [mode, list] of Object.entries(runs)) {
  const view = median(list.map((r) => r.ms));
  console.log(`${mode}: the view ${view.toFixed(0)} ms from paste to table ` +
      `and chart (${(view / toolMedian).toFixed(2)} times); longest frame ` +
      `${Math.max(...list.map((r) => r.longestFrame)).toFixed(0)} ms, long ` +
      `tasks ${Math.max(...list.map((r) => r.longTasks))} at most, the ` +
      `longest ${Math.max(...list.map((r) => r.longestTask)).toFixed(0)} ms; ` +
      `main thread's processor time: median ` +
      `${median(list.map((r) => r.cpu.total)).toFixed(0)} ms, tasks over ` +
      `50 ms of it ${Math.max(...list.map((r) => r.cpu.long))} at most, the ` +
      `longest ${Math.max(...list.map((r) => r.cpu.longest)).toFixed(0)} ms`);
}

// Pastes the sheet into a new page, the table scrolled by `step` pixels a
// frame while it fills, and checks the saved CSV against the tool's bytes.
async function paste(step, expected) {
  const page = await browser.context.newPage();
  await page.goto(`${pathToFileURL(path.resolve(pagePath)).href}#tables`);
  await page.waitForSelector('html[data-ready]');
  // A researcher pastes a few seconds after the view opens, the view's
  // workers warmed up meanwhile.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  // The text reaches the page in a task of its own, as the clipboard's
  // would: the harness's handing over is not the view's work.
  await page.evaluate((text) => { window.benchText = text; }, sheet);
  const trace = await startTrace(page);
  const figures = await page.evaluate((step) => new Promise((resolve) => {
    const text = window.benchText;
    const view = document.getElementById('tables');
    const scroller = document.getElementById('tables-scroll');
    let longestFrame = 0;
    let longestTask = 0;
    let longTasks = 0;
    let last = performance.now();
    let working = true;
    const frame = (now) => {
      longestFrame = Math.max(longestFrame, now - last);
      last = now;
      if (step) {
        scroller.scrollTop = (scroller.scrollTop + step) %
            Math.max(1, scroller.scrollHeight - scroller.clientHeight);
      }
      if (working) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const observer = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        longestTask = Math.max(longestTask, e.duration);
        ++longTasks;
      }
    });
    observer.observe({type: 'longtask'});
    const data = new DataTransfer();
    data.setData('text/plain', text);
    const started = performance.now();
    view.addEventListener('quindle-tables', () => {
      // The table and the chart are drawn in the frame after.
      requestAnimationFrame(() => requestAnimationFrame((now) => {
        working = false;
        observer.disconnect();
        resolve({ms: now - started, longestFrame, longestTask, longTasks,
          workers: Math.max(1, navigator.hardwareConcurrency - 1),
          canvas: !!document.querySelector('#tables-plot canvas')});
      }));
    }, {once: true});
    view.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data,
      bubbles: true}));
  }), step);
  const cpu = await trace.end();
  const [download] = await Promise.all([page.waitForEvent('download'),
    page.click('#tables-download')]);
  const same = expected.equals(fs.readFileSync(await download.path()));
  if (!same || !figures.canvas) throw new Error('the view wrote other bytes');
  await page.close();
  return {...figures, cpu};
}

// Chromium's trace of the tasks of the page's main thread, from now to
// end(): the processor time of all of them, of the longest, and how many
// took over 50 ms of it.
async function startTrace(page) {
  const session = await page.context().newCDPSession(page);
  const events = [];
  session.on('Tracing.dataCollected', ({value}) => events.push(...value));
  await session.send('Tracing.start', {transferMode: 'ReportEvents',
    traceConfig: {includedCategories: ['toplevel']}});
  return {
    end: async () => {
      const complete = new Promise((resolve) =>
        session.once('Tracing.tracingComplete', resolve));
      await session.send('Tracing.end');
      await complete;
      await session.detach();
      const main = new Set(events.filter((e) => e.name === 'thread_name' &&
          e.args.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
      const tasks = events.filter((e) => e.ph === 'X' &&
          e.name === 'ThreadControllerImpl::RunTask' &&
          main.has(`${e.pid}:${e.tid}`)).map((e) => (e.tdur ?? 0) / 1000);
      return {total: tasks.reduce((a, b) => a + b, 0),
        longest: Math.max(0, ...tasks),
        long: tasks.filter((ms) => ms > 50).length};
    },
  };
}
