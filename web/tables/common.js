// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What every part of the Many tables view reads: the sheet shown, its rows'
// texts as the workers wrote them, the words for a count of rows, and the
// page's turn between slices of its own work.

export const byId = (id) => document.getElementById(id);
export const view = byId('tables');
const status = byId('tables-status');
export const decoder = new TextDecoder();
export const numberFormat = new Intl.NumberFormat('en');
export const rowsText = (n) =>
  `${numberFormat.format(n)} ${n === 1 ? 'row' : 'rows'}`;
export const announce = (text) => { status.textContent = text; };
export const PASTED = 'The pasted sheet';
export const EXAMPLE = 'The example sheet';
// A sheet as a sentence names it inside: its file's name, or what it is.
export const sheetWords = (name) => name === PASTED || name === EXAMPLE ?
  name[0].toLowerCase() + name.slice(1) : name;

// The sheet shown (being computed, or computed); it changes only when the
// next sheet can be read.
export let job = null;
export const setJob = (next) => { job = next; };

// Row r of the sheet: its piece and its place in it.
export const rowOf = (r) => {
  const piece = job.pieces[Math.floor(r / job.pieceRows)];
  return {piece, at: r % job.pieceRows};
};
export const cellText = (piece, at, column) => {
  const k = at * job.columns.length + column;
  return decoder.decode(
      piece.cells.subarray(piece.offsets[k], piece.offsets[k + 1]));
};
// A figure the chart can draw (T, I and R, or each figure in millibits of
// a sheet of other actors) with two decimals, as the table shows it.
export const roundedText = (piece, at, figure) => {
  const k = at * job.figureCount + figure;
  return decoder.decode(piece.rounded.subarray(piece.roundedOffsets[k],
      piece.roundedOffsets[k + 1]));
};

// The page's share of the work goes in slices of about this many
// milliseconds, with the page free to answer between them.
export const SLICE_MS = 12;
// Gives the page its turn: the scheduler's yield where the browser has
// one, else a message to the page itself, which comes back at once (a
// timer waits at least 4 ms once timers nest).
const channel = new MessageChannel();
const resumes = [];
channel.port1.onmessage = () => resumes.shift()();
export const pause = () => globalThis.scheduler?.yield ? scheduler.yield() :
  new Promise((resolve) => {
    resumes.push(resolve);
    channel.port2.postMessage(null);
  });
// step(r) for each r below n, in slices with the page's turn between
// them; false when another sheet took the view's place meanwhile.
export async function eachRow(n, step) {
  const id = job.id;
  let sliceStart = performance.now();
  for (let r = 0; r < n; ++r) {
    step(r);
    if ((r & 1023) === 1023 && performance.now() - sliceStart > SLICE_MS) {
      await pause();
      if (job?.id !== id) return false;
      sliceStart = performance.now();
    }
  }
  return true;
}
