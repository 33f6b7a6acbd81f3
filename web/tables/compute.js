// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A sheet's way through the Many tables view: its text handed to the
// workers, read there, its rows computed a piece at a time and gathered in
// order, until it is finished, cancelled, or fails; then its table and its
// chart are drawn and what it came to is said.

import {PASTED, announce, byId, cellText, job, numberFormat, pause, rowsText,
  setJob, sheetWords, view} from './common.js';
import {actorsAsked, actorsBox, comma, sure} from './options.js';
import {hand, handWhenIdle, idleWorker, makeWorkers, stopWorkers, textPieces,
  workers} from './workers.js';
import {drawRows, fitColumns, progress, showProgress, showTable} from
  './table.js';
import {chooseChart, drawChart} from './chart.js';

const work = byId('tables-work');
const result = byId('tables-result');
const capital = (text) => text[0].toUpperCase() + text.slice(1);

// A sheet being read, which takes the place of the one shown only once it
// can be read.
export let reading = null;
let jobs = 0;

// `note` says how a file was decoded; `recognise`, whether a sheet that
// writes its counts with decimal commas is read so with the box unticked.
export async function start(input, name, note = '', recognise = true) {
  if (job && !job.finished && !job.stopped) cancel(false);
  if (reading) stopWorkers();
  const id = ++jobs;
  reading = {id, input, name, note, fileNote: note, recognise,
    decimalComma: comma.checked, actors: actorsAsked(), sure: sure(),
    pieces: [],
    done: 0, computed: 0, rows: 0, columns: [], commaRefused: 0,
    started: performance.now()};
  announce(`Reading ${sheetWords(name)}...`);
  makeWorkers();
  for (const worker of workers) {
    worker.onmessage = ({data}) => receive(worker, data);
    worker.onerror = (event) => {
      event.preventDefault();
      fail(`The computation stopped: ${event.message}`);
    };
  }
  // The text goes in pieces, each in a task of its own, the first after
  // the task that brought the text (a paste's or a drop's) has ended.
  let sent = false;
  const pieces = textPieces(input);
  for (;;) {
    await pause();
    if (reading?.id !== id) return;
    const {value: bytes, done} = pieces.next();
    if (done) break;
    // A copy for each worker but the last, which is handed the bytes.
    workers.forEach((worker, w) => {
      const last = w === workers.length - 1;
      worker.postMessage({type: 'text', id, bytes}, last ? [bytes] : []);
    });
    sent = true;
  }
  for (const worker of workers) {
    if (!sent) worker.postMessage({type: 'text', id, bytes: new ArrayBuffer(0)});
    worker.postMessage({type: 'read', id, decimalComma: reading.decimalComma,
      recognise, name, actors: reading.actors, sure: reading.sure});
  }
}

function receive(worker, data) {
  if (data.type === 'sheet') {
    if (reading?.id === data.id) begin(data.sheet);
    if (job?.id !== data.id || job.sheet.error) return;
    if (worker === idleWorker) {
      handWhenIdle();
    } else {
      // Two pieces at a time, so a worker never waits for the page.
      hand(worker);
      hand(worker);
    }
    return;
  }
  if (job?.id !== data.id) return;
  if (data.type === 'advice') {
    job.advice = data.text;
    if (job.charted) announceResult();
    return;
  }
  if (worker === idleWorker) handWhenIdle();
  else hand(worker);
  // A piece computed twice counts once.
  if (job.pieces[data.piece]) return;
  job.pieces[data.piece] = data.rows;
  readLabels(data.piece);
  job.computed += data.rows.refused.length;
  job.commaRefused += data.rows.commaRefused;
  job.received++;
  while (job.pieces[Math.floor(job.done / job.pieceRows)] &&
         job.done < job.rows) {
    job.done = Math.min(job.rows, job.done + job.pieceRows);
  }
  showProgress();
  if (job.received === job.pieceCount) finish();
}

function begin(sheet) {
  const next = reading;
  reading = null;
  if (sheet.error) {
    // A sheet that cannot be read leaves the one shown as it was.
    const why = `${next.name} cannot be read: ${capital(sheet.error)}`;
    if (job?.finished) {
      announce(`${why} The results of ${job.name === PASTED ?
        'the sheet pasted before' : sheetWords(job.name)} stay below.`);
      document.documentElement.dataset.tables = String(next.id);
    } else {
      setJob(next);
      fail(why);
    }
    return;
  }
  setJob(next);
  job.sheet = sheet;
  job.next = 0;
  job.received = 0;
  job.idlePiece = -1;
  job.idleRepeated = false;
  // The box says how the counts were read.
  if (sheet.decimalComma && !comma.checked) comma.checked = true;
  // The Actors box shows the letters read, as the tool's --actors names
  // them.
  if (actorsBox.value.trim() === '') actorsBox.dataset.found = 'true';
  actorsBox.value = sheet.actors;
  byId('tables-download-semicolons').hidden = !sheet.decimalComma;
  // The tool writes a workbook for tables of U, I and G only.
  byId('tables-xlsx').hidden = sheet.actors !== 'UIG';
  if (sheet.note) job.note = [sheet.note, job.note].filter(Boolean).join(' ');
  job.rows = sheet.rows;
  job.columns = [...sheet.header, ...sheet.results];
  // The figures the chart can draw: their result columns, and each one's
  // place among them.
  job.figureCount = sheet.figures.length;
  job.figureAt = new Map(sheet.figures.map((c, k) => [c, k]));
  job.figureNames = sheet.figures.map((c) => sheet.results[c]);
  const counts = new Set(sheet.countColumns);
  job.labels = sheet.header.map((_, c) => c).filter((c) => !counts.has(c));
  // Pieces small enough to share out evenly and show progress, large
  // enough that passing them costs little.
  job.pieceRows = Math.max(1, Math.min(500,
      Math.ceil(sheet.rows / (workers.length * 16))));
  job.pieceCount = Math.ceil(sheet.rows / job.pieceRows);
  progress.max = Math.max(1, sheet.rows);
  progress.value = 0;
  work.hidden = false;
  setOut(false);
  showTable();
  result.hidden = false;
  byId('tables-chart').hidden = true;
  announce(`Computing ${rowsText(sheet.rows)}...`);
  if (sheet.rows === 0) finish();
}

const setOut = (enabled) => {
  for (const id of ['tables-copy', 'tables-download',
    'tables-download-semicolons', 'tables-xlsx', 'tables-png',
    'tables-svg']) {
    byId(id).disabled = !enabled;
  }
};

function fail(sentence) {
  stopWorkers();
  reading = null;
  work.hidden = true;
  result.hidden = true;
  if (job) {
    job.stopped = true;
    document.documentElement.dataset.tables = String(job.id);
  }
  announce(sentence);
}

// Cancel stops the workers at once, whatever row they are in; the rows in
// so far stay in the table.
function cancel(say) {
  if (!job || job.finished || job.stopped) return;
  stopWorkers();
  job.stopped = true;
  work.hidden = true;
  if (say) {
    announce(`Cancelled: ${rowsText(job.done)} of ` +
        `${numberFormat.format(job.rows)} computed. Nothing can be copied ` +
        'or saved from an unfinished sheet.');
    // The button is gone: the focus goes to the control that opens the
    // next sheet.
    byId('tables-open').focus();
  }
}

async function finish() {
  const id = job.id;
  job.finished = true;
  job.seconds = (performance.now() - job.started) / 1000;
  work.hidden = true;
  setOut(true);
  let refused = 0;
  for (const piece of job.pieces) {
    for (const r of piece.refused) refused += r;
  }
  job.refused = refused;
  fitColumns();
  drawRows();
  if (job.commaRefused && workers.length) {
    workers[0].postMessage({type: 'advice', id, rows: job.commaRefused});
  }
  await pause();
  if (job?.id !== id) return;
  chooseChart();
  await drawChart();
  if (job?.id !== id) return;
  job.charted = true;
  if (!job.commaRefused || job.advice) announceResult();
}

function announceResult() {
  const {rows, refused} = job;
  const computed = rows - refused;
  announce((refused === 0 ? `${rowsText(rows)} computed.` :
      `${rowsText(rows)} read: ${computed ?
        numberFormat.format(computed) : 'none'} computed, ` +
      `${numberFormat.format(refused)} refused, each saying why in its ` +
      'error column.') +
      (job.advice ? ` ${job.advice}` : '') +
      (computed ? ' The table below gives every figure.' : '') +
      (job.note ? ` ${job.note}` : ''));
  document.documentElement.dataset.tables = String(job.id);
  view.dispatchEvent(new CustomEvent('quindle-tables', {detail: {
    rows, refused, seconds: job.seconds}}));
}

// Every label column's texts, for the chart and the filter, and whether
// each holds only numbers, read a piece at a time as the pieces come.
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
function readLabels(index) {
  if (!job.labelTexts) {
    job.labelTexts = job.labels.map(() => new Array(job.rows));
    job.labelNumbers = job.labels.map(() => true);
  }
  const piece = job.pieces[index];
  const from = index * job.pieceRows;
  job.labels.forEach((c, i) => {
    const texts = job.labelTexts[i];
    let numbers = job.labelNumbers[i];
    for (let at = 0; at < piece.refused.length; ++at) {
      const text = cellText(piece, at, c);
      texts[from + at] = text;
      if (numbers && !NUMBER.test(text.trim())) numbers = false;
    }
    job.labelNumbers[i] = numbers;
  });
}

// New workers warm up at once for the next sheet.
byId('tables-cancel').addEventListener('click', () => {
  cancel(true);
  makeWorkers();
});

view.addEventListener('quindle-quit', () => {
  cancel(false);
  stopWorkers();
});
