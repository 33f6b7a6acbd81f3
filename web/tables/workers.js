// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The Many tables view's workers: made and stopped, handed a sheet's text in
// pieces, then handed its rows a piece at a time.

import {byId, job} from './common.js';

// The sheets' module's text with the worker's, so a worker needs nothing
// fetched: the page works from disk. One core is left to the page.
export const workerUrl = URL.createObjectURL(new Blob([
  byId('tables-module').textContent, '\n',
  byId('tables-worker').textContent,
], {type: 'text/javascript'}));
const workerCount = Math.max(1,
    Math.min((navigator.hardwareConcurrency || 2) - 1, 32));
// One more worker works only while the page is idle: it is handed a piece
// when the browser says the page has nothing to do, so the page's own core
// computes too, but never while the page has work of its own.
export let workers = [];
export let idleWorker = null;
const whenIdle = (then) => globalThis.requestIdleCallback ?
  requestIdleCallback(then) : setTimeout(then, 0);
// Workers made warm up at once, while the view waits for a sheet.
export const makeWorkers = () => {
  if (workers.length) return;
  workers = Array.from({length: workerCount + 1},
      () => new Worker(workerUrl));
  idleWorker = workers.at(-1);
  for (const worker of workers) worker.postMessage({type: 'warm'});
};
export const stopWorkers = () => {
  for (const worker of workers) worker.terminate();
  workers = [];
  idleWorker = null;
};

// The text in pieces of a mebibyte, as UTF-8: a pasted text, or a file's
// bytes as they are.
const PIECE_BYTES = 1 << 20;
export function* textPieces(input) {
  if (typeof input === 'string') {
    const encoder = new TextEncoder();
    const step = PIECE_BYTES / 2;
    for (let at = 0; at < input.length;) {
      let end = Math.min(input.length, at + step);
      const last = input.charCodeAt(end - 1);
      if (end < input.length && last >= 0xD800 && last <= 0xDBFF) ++end;
      yield encoder.encode(input.slice(at, end)).buffer;
      at = end;
    }
  } else {
    for (let at = 0; at < input.byteLength; at += PIECE_BYTES) {
      yield input.slice(at, at + PIECE_BYTES);
    }
  }
}

// The sheet's next piece of rows, handed to a worker as it finishes one;
// to the idle worker, only when the page is idle.
const ask = (worker, piece) => worker.postMessage({type: 'rows',
  id: job.id, piece, from: piece * job.pieceRows,
  to: Math.min(job.rows, (piece + 1) * job.pieceRows)});
export const hand = (worker) => {
  if (job.stopped) return;
  if (job.next * job.pieceRows < job.rows) {
    ask(worker, job.next++);
  } else if (job.idlePiece >= 0 && !job.pieces[job.idlePiece] &&
             !job.idleRepeated) {
    // The last piece the idle worker took is computed here as well, so
    // the sheet is never left waiting for a page that is busy.
    job.idleRepeated = true;
    ask(worker, job.idlePiece);
  }
};
export const handWhenIdle = () => {
  const id = job.id;
  whenIdle(() => {
    if (job?.id !== id || !idleWorker || job.stopped ||
        job.next * job.pieceRows >= job.rows) return;
    job.idlePiece = job.next;
    ask(idleWorker, job.next++);
  });
};
