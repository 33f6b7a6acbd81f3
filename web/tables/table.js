// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The Many tables view's table, with only the rows in view in the document,
// its progress while the rows come, and its rows sorted and filtered.

import {byId, cellText, decoder, eachRow, job, numberFormat, rowOf,
  roundedText, rowsText} from './common.js';
import {sortKeys, sorted} from './sort.js';

const scroller = byId('tables-scroll');
const table = byId('tables-table');
export const filterBox = byId('tables-filter');
export const progress = byId('tables-progress');
const count = byId('tables-count');
const ROW_HEIGHT = 24;
const tbody = table.tBodies[0];
// The rows shown, in the order shown, when sorted or filtered.
let order = null;
let sortBy = null;  // {column, descending}
const shownCount = () => order ? order.length : job.done;

// A new sheet's table, in the sheet's order, all of it shown.
export function showTable() {
  order = null;
  sortBy = null;
  filterBox.value = '';
  byId('tables-shown').textContent = '';
  drawHeader();
}

// The first label column names each row for a screen reader; the line
// column and the label columns before the first count stay in view when
// the table scrolls sideways.
function drawHeader() {
  const tr = table.tHead.rows[0];
  const labels = job.sheet.header.length;
  job.numeric = job.columns.map((_, c) => c < labels ?
      job.sheet.countColumns.includes(c) : job.sheet.numbers[c - labels]);
  job.rowHeader = job.labels.length ? job.labels[0] : -1;
  const firstCount = Math.min(...job.sheet.countColumns);
  job.sticky = job.labels.filter((c) => c < firstCount);
  tr.replaceChildren(...['Line', ...job.columns].map((name, c) => {
    const th = document.createElement('th');
    th.scope = 'col';
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = name;
    button.addEventListener('click', () => sortOn(c - 1));
    th.append(button);
    if (c === 0 || job.numeric[c - 1]) th.classList.add('number');
    return th;
  }));
  fitColumns();
  scroller.scrollTop = 0;
  drawRows();
}

// Column widths from the header and the first rows, so the columns keep
// still as rows scroll by; a cell that does not fit ends in an ellipsis
// and shows all of its text when the pointer rests on it.
export function fitColumns() {
  const widths = job.columns.map((name) => name.length + 2);
  const figures = job.sheet.header.length;
  const sample = Math.min(job.done, 2000);
  for (let r = 0; r < sample; ++r) {
    const {piece, at} = rowOf(r);
    for (let c = 0; c < job.columns.length; ++c) {
      const f = job.figureAt.get(c - figures);
      const [offsets, k] = f !== undefined ?
          [piece.roundedOffsets, at * job.figureCount + f] :
          [piece.offsets, at * job.columns.length + c];
      widths[c] = Math.max(widths[c], offsets[k + 1] - offsets[k]);
    }
  }
  const last = job.columns.length - 1;
  const ths = table.tHead.rows[0].cells;
  ths[0].style.width = `${Math.max(4, String(job.rows + 1).length) + 3}ch`;
  widths.forEach((w, c) => {
    ths[c + 1].style.width =
        `${Math.min(c === last ? 90 : 24, Math.max(4, w)) + 2}ch`;
  });
  // Where the columns that stay in view stand.
  pool = [];
  tbody.replaceChildren();
  // Their widths are read at once, before any of them is moved, so the
  // page is laid out once.
  const stuck = Array.from(ths, (_, c) => c).filter((c) =>
    c === 0 || job.sticky.includes(c - 1));
  const stuckWidths = stuck.map((c) => ths[c].offsetWidth);
  job.stickyLeft = new Map();
  let left = 0;
  stuck.forEach((c, k) => {
    job.stickyLeft.set(c, left);
    ths[c].classList.add('sticky');
    ths[c].style.left = `${left}px`;
    left += stuckWidths[k];
  });
  // The left edge's shadow falls where the columns that scroll pass under
  // those that stay.
  edges[0].style.left = `${left + 1}px`;
  measure();
}

// --- What lies past the box's edges -------------------------------------
// A table wider than its box says so above it, and a shadow marks each side
// where columns lie out of view: a scroll bar alone is easily missed, at
// the foot of a tall box or hidden until the pointer comes.
const more = byId('tables-more');
const edges = [byId('tables-edge-left'), byId('tables-edge-right')];
let tableWidth = 0;
let boxWidth = 0;
// The widths, kept from their last change of size, and the shadows kept
// off the scroll bars.
function measure() {
  tableWidth = scroller.scrollWidth;
  boxWidth = scroller.clientWidth;
  edges[1].style.right =
      `${scroller.offsetWidth - scroller.clientWidth - 1}px`;
  const bottom = `${scroller.offsetHeight - scroller.clientHeight - 1}px`;
  for (const edge of edges) edge.style.bottom = bottom;
  showEdges();
}
function showEdges() {
  const wider = tableWidth > boxWidth + 1;
  if (more.hidden === wider) {
    more.hidden = !wider;
    if (wider) scroller.setAttribute('aria-describedby', 'tables-more');
    else scroller.removeAttribute('aria-describedby');
  }
  const left = scroller.scrollLeft;
  const leftHidden = !wider || left < 1;
  const rightHidden = !wider || left + boxWidth > tableWidth - 1;
  if (edges[0].hidden !== leftHidden) edges[0].hidden = leftHidden;
  if (edges[1].hidden !== rightHidden) edges[1].hidden = rightHidden;
}

// The body holds a spacer for the rows above those in view, the rows in
// view, and a spacer for the rows below. The rows are made once for a
// sheet and filled again as the table scrolls: row i of those shown has
// the pool's row i % poolSize, so a row that stays in view keeps its
// element and its texts, and only the rows that come into view are moved
// and filled. Scrolling sets texts that changed and two heights, and reads
// no layout (the heights of the header and of the box are kept from their
// last change of size).
let pool = [];
let poolSize = 0;
const NEW_ROWS_A_FRAME = 8;
let headHeight = 0;
let boxHeight = 0;
let shownRows = -1;
// The rows in the document: [inFirst, inLast) of those shown.
let inFirst = 0;
let inLast = 0;
export function drawRows() {
  if (!job || !job.columns.length) return;
  const shown = shownCount();
  if (shown !== shownRows) {
    shownRows = shown;
    table.setAttribute('aria-rowcount', String(shown + 1));
  }
  const top = Math.max(0, scroller.scrollTop - headHeight);
  const first = Math.min(shown, Math.floor(top / ROW_HEIGHT));
  let last = Math.min(shown,
      Math.ceil((top + boxHeight) / ROW_HEIGHT) + 1);
  const above = spacer(0);
  const below = spacer(1);
  const size = Math.ceil(boxHeight / ROW_HEIGHT) + 3;
  if (tbody.firstChild !== above || tbody.lastChild !== below ||
      size !== poolSize) {
    tbody.replaceChildren(above, below);
    poolSize = size;
    inFirst = inLast = 0;
  }
  const rowAt = (i) => rowElement(i % poolSize);
  // A row's first drawing costs a frame the most: a few rows a frame are
  // made, the next frame makes more.
  let making = 0;
  for (let i = first; i < last; ++i) {
    if (!pool[i % poolSize] && ++making > NEW_ROWS_A_FRAME) {
      last = i;
      redraw();
      break;
    }
  }
  const from = Math.max(first, inFirst);
  const to = Math.min(last, inLast);
  for (let i = inFirst; i < inLast; ++i) {
    if (i < from || i >= to) rowAt(i).tr.remove();
  }
  const kept = from < to ? rowAt(from).tr : below;
  for (let i = first; i < Math.min(from, last); ++i) {
    tbody.insertBefore(rowAt(i).tr, kept);
  }
  for (let i = Math.max(to, first); i < last; ++i) {
    tbody.insertBefore(rowAt(i).tr, below);
  }
  inFirst = first;
  inLast = last;
  for (let i = first; i < last; ++i) fillRow(rowAt(i), i);
  setHeight(above, first * ROW_HEIGHT);
  setHeight(below, (shown - last) * ROW_HEIGHT);
}

// Row i of those shown into a row of the pool, each text set only where
// it changed.
function fillRow(row, i) {
  const r = order ? order[i] : i;
  if (row.job === job.id && row.r === r && row.i === i) return;
  row.job = job.id;
  row.r = r;
  row.i = i;
  const {piece, at} = rowOf(r);
  row.tr.setAttribute('aria-rowindex', String(i + 2));
  const refused = piece.refused[at] ? 'refused' : '';
  if (row.tr.className !== refused) row.tr.className = refused;
  setText(row.cells[0], String(piece.lines[at]), null);
  const figures = job.sheet.header.length;
  for (let c = 0; c < job.columns.length; ++c) {
    const text = cellText(piece, at, c);
    // The figures with two decimals, every digit on hover.
    const figure = job.figureAt.get(c - figures);
    setText(row.cells[c + 1], figure !== undefined ?
        roundedText(piece, at, figure) : text, text);
  }
}
function setText(cell, text, title) {
  if (cell.text.data !== text) cell.text.data = text;
  if (title === null || cell.title === title) return;
  cell.title = title;
  if (title !== '') cell.td.title = title;
  else cell.td.removeAttribute('title');
}

function rowElement(k) {
  if (pool[k]) return pool[k];
  const tr = document.createElement('tr');
  const cells = [];
  const add = (td) => {
    const text = document.createTextNode('');
    td.append(text);
    tr.append(td);
    cells.push({td, text, title: ''});
  };
  const line = document.createElement(job.rowHeader < 0 ? 'th' : 'td');
  if (job.rowHeader < 0) line.scope = 'row';
  line.className = 'line number sticky';
  line.style.left = '0px';
  add(line);
  for (let c = 0; c < job.columns.length; ++c) {
    const header = c === job.rowHeader;
    const td = document.createElement(header ? 'th' : 'td');
    if (header) td.scope = 'row';
    if (job.numeric[c]) td.classList.add('number');
    const left = job.stickyLeft.get(c + 1);
    if (left !== undefined) {
      td.classList.add('sticky');
      td.style.left = `${left}px`;
    }
    add(td);
  }
  pool[k] = {tr, cells, job: -1, r: -1, i: -1};
  return pool[k];
}
const spacers = [];
function spacer(k) {
  if (!spacers[k]) {
    const tr = document.createElement('tr');
    tr.className = 'spacer';
    tr.setAttribute('aria-hidden', 'true');
    tr.append(document.createElement('td'));
    spacers[k] = tr;
  }
  const span = String(job.columns.length + 1);
  const td = spacers[k].firstChild;
  if (td.getAttribute('colspan') !== span) td.colSpan = Number(span);
  return spacers[k];
}
function setHeight(spacerRow, height) {
  const text = `${height}px`;
  const td = spacerRow.firstChild;
  if (td.style.height !== text) td.style.height = text;
}
// The rows and the progress are drawn in one callback a frame: the rows
// first, as they read where the table is scrolled, which is quick only
// before anything else changes.
let frameAsked = 0;
let progressDue = false;
const redraw = () => {
  if (frameAsked) return;
  frameAsked = requestAnimationFrame(() => {
    frameAsked = 0;
    drawRows();
    if (!progressDue || !job) return;
    progressDue = false;
    progress.value = job.computed;
    count.textContent = `${numberFormat.format(job.computed)} of ` +
        `${numberFormat.format(job.rows)}`;
  });
};
// The progress while the rows come, drawn with the rows.
export function showProgress() {
  progressDue = true;
  redraw();
}
scroller.addEventListener('scroll', () => {
  redraw();
  showEdges();
});
// The rows for a new size are drawn in the next frame: drawn now, they
// would have this frame laid out twice.
const resized = new ResizeObserver(() => {
  headHeight = table.tHead.offsetHeight;
  boxHeight = scroller.clientHeight;
  measure();
  redraw();
});
resized.observe(scroller);
resized.observe(table.tHead);

// --- Sorting and filtering ----------------------------------------------
function sortOn(column) {
  if (!job?.finished) return;
  sortBy = sortBy?.column === column && !sortBy.descending ?
      {column, descending: true} : {column, descending: false};
  arrange();
}
// The rows shown: those that hold the filter's text, sorted as asked.
// The last arrangement asked for is the one shown.
let arrangements = 0;
async function arrange() {
  const id = ++arrangements;
  const shown = job;
  const still = () => arrangements === id && job === shown;
  const needle = filterBox.value.trim().toLowerCase();
  let rows = Uint32Array.from({length: job.rows}, (_, r) => r);
  if (needle) {
    const held = new Uint8Array(job.rows);
    const columns = job.columns.length;
    const read = await eachRow(job.rows, (r) => {
      const {piece, at} = rowOf(r);
      const k = at * columns;
      held[r] = decoder.decode(piece.cells.subarray(piece.offsets[k],
          piece.offsets[k + columns])).toLowerCase().includes(needle) ? 1 : 0;
    });
    if (!read || !still()) return;
    rows = rows.filter((r) => held[r]);
  }
  if (sortBy) {
    const keys = await sortKeys(sortBy.column);
    if (!keys || !still()) return;
    const sign = sortBy.descending ? -1 : 1;
    // Empty cells and absent figures last, either way.
    rows = await sorted(rows, (a, b) => {
      const x = keys[a];
      const y = keys[b];
      if (Number.isNaN(x) || Number.isNaN(y)) {
        return Number.isNaN(x) - Number.isNaN(y);
      }
      return sign * (x - y);
    });
    if (!rows || !still()) return;
  }
  order = needle || sortBy ? rows : null;
  const ths = table.tHead.rows[0].cells;
  for (let c = 0; c < ths.length; ++c) {
    if (sortBy && c === sortBy.column + 1) {
      ths[c].setAttribute('aria-sort',
          sortBy.descending ? 'descending' : 'ascending');
    } else {
      ths[c].removeAttribute('aria-sort');
    }
  }
  byId('tables-shown').textContent = needle ?
    `${rowsText(rows.length)} of ${numberFormat.format(job.rows)} hold ` +
    `"${filterBox.value.trim()}".` : '';
  scroller.scrollTop = 0;
  drawRows();
}
let filterTimer = 0;
filterBox.addEventListener('input', () => {
  clearTimeout(filterTimer);
  filterTimer = setTimeout(() => { if (job?.finished) arrange(); }, 150);
});
