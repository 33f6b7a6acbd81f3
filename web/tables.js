// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The Many tables view: a sheet pasted, opened or dropped reaches the
// workers in pieces and is read and computed there by the sheets' module, a
// piece of rows at a time; the page keeps the pieces in order, shows the
// rows in view, and draws the chart the researcher chooses. Every text
// shown, copied or saved, and every number drawn, comes from the module;
// nothing here reads a count or writes a figure. The page's own work is cut
// into short tasks, so it answers at once whatever the sheet's length.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const view = byId('tables');
  const status = byId('tables-status');
  const work = byId('tables-work');
  const progress = byId('tables-progress');
  const count = byId('tables-count');
  const result = byId('tables-result');
  const scroller = byId('tables-scroll');
  const table = byId('tables-table');
  const comma = byId('tables-comma');
  // The Actors box: letters the researcher gives, or, marked `found`, those
  // the page found in the last sheet's count columns, found again in the
  // next.
  const actorsBox = byId('tables-actors');
  const actorsAsked = () =>
    actorsBox.dataset.found === 'true' ? '' : actorsBox.value.trim();
  const sureBoxes = ['uncertainty', 'bootstrap', 'b', 'level', 'seed']
      .map((name) => byId(`tables-${name}`));
  // What the How sure boxes ask for, as the worker's module reads it.
  const sure = () => {
    const bootstrap = sureBoxes[1].checked;
    const text = (box) => bootstrap ? box.value.trim() : '';
    return {standardErrors: sureBoxes[0].checked, bootstrap,
      replicates: text(sureBoxes[2]), level: text(sureBoxes[3]),
      seed: text(sureBoxes[4])};
  };
  const fileInput = byId('tables-file');
  const filterBox = byId('tables-filter');
  const decoder = new TextDecoder();
  const numberFormat = new Intl.NumberFormat('en');
  const rowsText = (n) => `${numberFormat.format(n)} ${n === 1 ? 'row' : 'rows'}`;
  // The page's share of the work goes in slices of about this many
  // milliseconds, with the page free to answer between them.
  const SLICE_MS = 12;
  // Gives the page its turn: the scheduler's yield where the browser has
  // one, else a message to the page itself, which comes back at once (a
  // timer waits at least 4 ms once timers nest).
  const channel = new MessageChannel();
  const resumes = [];
  channel.port1.onmessage = () => resumes.shift()();
  const pause = () => globalThis.scheduler?.yield ? scheduler.yield() :
    new Promise((resolve) => {
      resumes.push(resolve);
      channel.port2.postMessage(null);
    });
  // step(r) for each r below n, in slices with the page's turn between
  // them; false when another sheet took the view's place meanwhile.
  async function eachRow(n, step) {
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

  // --- Workers ------------------------------------------------------------
  // The sheets' module's text with the worker's, so a worker needs nothing
  // fetched: the page works from disk. One core is left to the page.
  const workerUrl = URL.createObjectURL(new Blob([
    byId('tables-module').textContent, '\n',
    byId('tables-worker').textContent,
  ], {type: 'text/javascript'}));
  const workerCount = Math.max(1,
      Math.min((navigator.hardwareConcurrency || 2) - 1, 32));
  // One more worker works only while the page is idle: it is handed a piece
  // when the browser says the page has nothing to do, so the page's own core
  // computes too, but never while the page has work of its own.
  let workers = [];
  let idleWorker = null;
  const whenIdle = (then) => globalThis.requestIdleCallback ?
    requestIdleCallback(then) : setTimeout(then, 0);
  // Workers made warm up at once, while the view waits for a sheet.
  const makeWorkers = () => {
    if (workers.length) return;
    workers = Array.from({length: workerCount + 1},
        () => new Worker(workerUrl));
    idleWorker = workers.at(-1);
    for (const worker of workers) worker.postMessage({type: 'warm'});
  };
  const stopWorkers = () => {
    for (const worker of workers) worker.terminate();
    workers = [];
    idleWorker = null;
  };

  // The sheet shown (being computed, or computed), and one being read that
  // takes its place only once it can be read.
  let job = null;
  let reading = null;
  let jobs = 0;

  // Row r of the sheet: its piece and its place in it.
  const rowOf = (r) => {
    const piece = job.pieces[Math.floor(r / job.pieceRows)];
    return {piece, at: r % job.pieceRows};
  };
  const cellText = (piece, at, column) => {
    const k = at * job.columns.length + column;
    return decoder.decode(
        piece.cells.subarray(piece.offsets[k], piece.offsets[k + 1]));
  };
  // A figure the chart can draw (T, I and R, or each figure in millibits of
  // a sheet of other actors) with two decimals, as the table shows it.
  const roundedText = (piece, at, figure) => {
    const k = at * job.figureCount + figure;
    return decoder.decode(piece.rounded.subarray(piece.roundedOffsets[k],
        piece.roundedOffsets[k + 1]));
  };

  const announce = (text) => { status.textContent = text; };

  // The text in pieces of a mebibyte, as UTF-8: a pasted text, or a file's
  // bytes as they are.
  const PIECE_BYTES = 1 << 20;
  function* textPieces(input) {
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

  // `note` says how a file was decoded; `recognise`, whether a sheet that
  // writes its counts with decimal commas is read so with the box unticked.
  async function start(input, name, note = '', recognise = true) {
    if (job && !job.finished && !job.stopped) cancel(false);
    if (reading) stopWorkers();
    const id = ++jobs;
    reading = {id, input, name, note, fileNote: note, recognise,
      decimalComma: comma.checked, actors: actorsAsked(), sure: sure(),
      pieces: [],
      done: 0, computed: 0, rows: 0, columns: [], commaRefused: 0,
      started: performance.now()};
    announce(`Reading ${name === PASTED ? 'the pasted sheet' : name}...`);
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

  const ask = (worker, piece) => worker.postMessage({type: 'rows',
    id: job.id, piece, from: piece * job.pieceRows,
    to: Math.min(job.rows, (piece + 1) * job.pieceRows)});
  const hand = (worker) => {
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
  const handWhenIdle = () => {
    const id = job.id;
    whenIdle(() => {
      if (job?.id !== id || !idleWorker || job.stopped ||
          job.next * job.pieceRows >= job.rows) return;
      job.idlePiece = job.next;
      ask(idleWorker, job.next++);
    });
  };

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

  const PASTED = 'The pasted sheet';
  const capital = (text) => text[0].toUpperCase() + text.slice(1);

  function begin(sheet) {
    const next = reading;
    reading = null;
    if (sheet.error) {
      // A sheet that cannot be read leaves the one shown as it was.
      const why = `${next.name} cannot be read: ${capital(sheet.error)}`;
      if (job?.finished) {
        announce(`${why} The results of ${job.name === PASTED ?
          'the sheet pasted before' : job.name} stay below.`);
        document.documentElement.dataset.tables = String(next.id);
      } else {
        job = next;
        fail(why);
      }
      return;
    }
    job = next;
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
    order = null;
    sortBy = null;
    filterBox.value = '';
    byId('tables-shown').textContent = '';
    drawHeader();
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

  let progressDue = false;
  function showProgress() {
    progressDue = true;
    redraw();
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

  // --- The table: only the rows in view are in the document ---------------
  const ROW_HEIGHT = 24;
  const tbody = table.tBodies[0];
  // The rows shown, in the order shown, when sorted or filtered.
  let order = null;
  let sortBy = null;  // {column, descending}
  const shownCount = () => order ? order.length : job.done;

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
  function fitColumns() {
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
  function drawRows() {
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
  scroller.addEventListener('scroll', redraw);
  // The rows for a new size are drawn in the next frame: drawn now, they
  // would have this frame laid out twice.
  const resized = new ResizeObserver(() => {
    headHeight = table.tHead.offsetHeight;
    boxHeight = scroller.clientHeight;
    redraw();
  });
  resized.observe(scroller);
  resized.observe(table.tHead);

  // --- Sorting and filtering ----------------------------------------------
  // Both go in slices, so 100,000 rows sort without stopping the page.
  const collator = new Intl.Collator(undefined, {numeric: true});

  // `indices` in the order `compare` gives them, equal ones in the order
  // they come: merges of runs twice as long each time, with the page's
  // turn between slices. Null when another sheet took the view's place.
  async function sorted(indices, compare) {
    const id = job.id;
    const n = indices.length;
    let from = indices;
    let to = new Uint32Array(n);
    let sliceStart = performance.now();
    let steps = 0;
    for (let width = 1; width < n; width *= 2) {
      for (let low = 0; low < n; low += 2 * width) {
        const middle = Math.min(low + width, n);
        const high = Math.min(low + 2 * width, n);
        let i = low;
        let j = middle;
        for (let k = low; k < high; ++k) {
          to[k] = j >= high || (i < middle && compare(from[i], from[j]) <= 0) ?
            from[i++] : from[j++];
          if ((++steps & 4095) === 0 &&
              performance.now() - sliceStart > SLICE_MS) {
            await pause();
            if (job?.id !== id) return null;
            sliceStart = performance.now();
          }
        }
      }
      [from, to] = [to, from];
    }
    return from;
  }

  // A column's sort keys, one number a row, NaN for an empty cell or an
  // absent figure: the line, the figures, any other column's numbers where
  // every one of its cells is a number or empty, else each text's place
  // among the column's texts.
  async function sortKeys(column) {
    const figures = job.sheet.header.length;
    const f = job.figureAt.get(column - figures);
    const keys = new Float64Array(job.rows);
    if (column === -1 || f !== undefined) {
      const read = await eachRow(job.rows, (r) => {
        const {piece, at} = rowOf(r);
        keys[r] = column === -1 ? piece.lines[at] :
          piece.values[at * job.figureCount + f];
      });
      return read ? keys : null;
    }
    const texts = new Array(job.rows);
    let numbers = true;
    const read = await eachRow(job.rows, (r) => {
      const {piece, at} = rowOf(r);
      const text = cellText(piece, at, column).trim();
      texts[r] = text;
      const number = text === '' ? NaN : Number(text);
      if (text !== '' && Number.isNaN(number)) numbers = false;
      keys[r] = number;
    });
    if (!read) return null;
    if (numbers) return keys;
    const places = new Map();
    for (const text of texts) if (text !== '') places.set(text, 0);
    const distinct = [...places.keys()];
    const ranks = await sorted(Uint32Array.from(distinct.keys()),
        (a, b) => collator.compare(distinct[a], distinct[b]));
    if (!ranks) return null;
    // Texts the collation holds equal share a place.
    let place = 0;
    ranks.forEach((k, i) => {
      if (i > 0 && collator.compare(distinct[ranks[i - 1]], distinct[k])) {
        ++place;
      }
      places.set(distinct[k], place);
    });
    const placed = await eachRow(job.rows, (r) => {
      keys[r] = texts[r] === '' ? NaN : places.get(texts[r]);
    });
    return placed ? keys : null;
  }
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

  // --- The chart -----------------------------------------------------------
  let plot = null;
  const xSelect = byId('tables-x');
  const groupSelect = byId('tables-group');
  // A box for each figure the chart can draw, made for each sheet; the
  // figures ticked stay ticked while the sheets have the same figures.
  const seriesGroup = document.querySelector('#tables-chart-options ' +
      '.tables-series');
  let seriesBoxes = [0, 1, 2].map((f) => byId(`tables-series-${f}`));
  function makeSeriesBoxes() {
    const names = job.figureNames;
    if (names.join() === seriesBoxes.map((b) => b.value).join()) return;
    // At first T, I and R; of other actors, the co-information of them all.
    const first = names.findIndex((n) => n.startsWith('T_'));
    seriesBoxes = names.map((name, k) => {
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.id = `tables-series-${k}`;
      box.value = name;
      box.checked = job.sheet.actors === 'UIG' || k === Math.max(0, first);
      const label = document.createElement('label');
      label.append(box, ` ${name}`);
      return label;
    }).map((label) => label.firstChild);
    seriesGroup.replaceChildren(...seriesBoxes.map((b) => b.parentNode));
  }
  // The lines of a chart: distinguishable colours (also to colour-blind
  // eyes), and a dash for each figure.
  const COLOURS = ['#0072b2', '#d55e00', '#009e73', '#cc79a7', '#e69f00',
    '#56b4e9', '#000000', '#8c564b', '#7f3c8d', '#3d7d1b', '#b2182b',
    '#5e5e5e'];
  const DASHES = [[], [8, 4], [2, 3]];
  const MAX_GROUPS = COLOURS.length;
  // Past this many points, a line is drawn as its least and greatest value
  // at each of about this many places along the axis.
  const MAX_POINTS = 2000;

  // The choices the chart offers, and its defaults: along the axis the
  // first label column whose values are all numbers (a year), one line per
  // the other label column.
  function chooseChart() {
    makeSeriesBoxes();
    const header = job.sheet.header;
    const numeric = job.labelNumbers ?? [];
    const option = (value, text) => {
      const o = document.createElement('option');
      o.value = String(value);
      o.textContent = text;
      return o;
    };
    xSelect.replaceChildren(option(-1, 'Line'),
        ...job.labels.map((c) => option(c, header[c])));
    const x = job.labels.find((_, i) => numeric[i]) ?? job.labels[0] ?? -1;
    xSelect.value = String(x);
    groupSelect.replaceChildren(option(-1, '(none)'),
        ...job.labels.map((c) => option(c, header[c])));
    const group = job.labels.find((c) => c !== x);
    groupSelect.value = String(group ?? -1);
    job.numericLabel = new Map(job.labels.map((c, i) => [c, numeric[i]]));
  }

  const labelOf = (column) => column < 0 ? null :
    job.labelTexts[job.labels.indexOf(column)];

  // The chart's data as uPlot takes it: the places along the axis, then one
  // series a line, null where a line has no point; at most MAX_POINTS
  // places, each a pair (least, then greatest) where a line has several
  // values at one place.
  async function chartData() {
    const rows = job.rows;
    const xColumn = Number(xSelect.value);
    const groupColumn = Number(groupSelect.value);
    const shownFigures = seriesBoxes.map((_, f) => f)
        .filter((f) => seriesBoxes[f].checked);
    const figureCount = job.figureCount;
    const xTexts = labelOf(xColumn);
    const numericX = xColumn < 0 || job.numericLabel.get(xColumn);
    // Along the axis: numbers where they fall, any other label a step each
    // in the order it first comes.
    const xs = new Float64Array(rows);
    let categories = null;
    const categoryIndex = new Map();
    const xOf = xColumn < 0 ? (r) => {
      const {piece, at} = rowOf(r);
      return piece.lines[at];
    } : numericX ? (r) => Number(xTexts[r].trim()) : (r) => {
      let k = categoryIndex.get(xTexts[r]);
      if (k === undefined) {
        k = categories.length;
        categoryIndex.set(xTexts[r], k);
        categories.push(xTexts[r]);
      }
      return k;
    };
    if (!numericX) categories = [];
    // The groups, in the order they first come; the places along the axis,
    // every distinct x when few, else even steps.
    const groupTexts = labelOf(groupColumn);
    const groups = groupTexts ? [] : [''];
    const groupIndex = new Map();
    const groupOf = new Int32Array(rows);
    let low = Infinity;
    let high = -Infinity;
    const seen = new Set();
    const read = await eachRow(rows, (r) => {
      const x = xOf(r);
      xs[r] = x;
      if (x < low) low = x;
      if (x > high) high = x;
      if (seen.size <= MAX_POINTS) seen.add(x);
      if (!groupTexts) return;
      const text = groupTexts[r];
      let g = groupIndex.get(text);
      if (g === undefined) {
        g = groups.length;
        groupIndex.set(text, g);
        groups.push(text);
      }
      groupOf[r] = g;
    });
    if (!read) return null;
    const drawnGroups = Math.min(groups.length, MAX_GROUPS);
    const distinct = Float64Array.from(seen).sort();
    const exact = distinct.length <= MAX_POINTS;
    const places = exact ? distinct.length : MAX_POINTS;
    const placeIndex = exact ?
      new Map(Array.from(distinct, (x, i) => [x, i])) : null;
    const placeOf = (x) => exact ? placeIndex.get(x) :
      Math.min(places - 1, Math.floor((x - low) / (high - low) * places));
    const lines = drawnGroups * shownFigures.length;
    const least = new Float64Array(lines * places).fill(NaN);
    const most = new Float64Array(lines * places).fill(NaN);
    // With a bootstrap, each line's band: its lowest lower bound and highest
    // upper bound at each place.
    const bands = job.sheet.bands;
    const bandLow = new Float64Array(bands ? lines * places : 0).fill(NaN);
    const bandHigh = new Float64Array(bands ? lines * places : 0).fill(NaN);
    let pairs = !exact;
    const summed = await eachRow(rows, (r) => {
      const g = groupOf[r];
      if (g >= drawnGroups || Number.isNaN(xs[r])) return;
      const p = placeOf(xs[r]);
      const {piece, at} = rowOf(r);
      shownFigures.forEach((f, s) => {
        const v = piece.values[at * figureCount + f];
        if (Number.isNaN(v)) return;
        const k = (g * shownFigures.length + s) * places + p;
        if (bands) {
          const lo = piece.bounds[at * 6 + 2 * f];
          const hi = piece.bounds[at * 6 + 2 * f + 1];
          if (!(lo >= bandLow[k])) bandLow[k] = lo;
          if (!(hi <= bandHigh[k])) bandHigh[k] = hi;
        }
        if (Number.isNaN(least[k])) {
          least[k] = v;
          most[k] = v;
        } else {
          if (v !== least[k] || v !== most[k]) pairs = true;
          if (v < least[k]) least[k] = v;
          if (v > most[k]) most[k] = v;
        }
      });
    });
    if (!summed) return null;
    const at = (p) => exact ? distinct[p] : low + (p + 0.5) * (high - low) /
        places;
    const width = pairs ? 2 : 1;
    const xData = new Float64Array(places * width);
    for (let p = 0; p < places; ++p) {
      for (let w = 0; w < width; ++w) xData[p * width + w] = at(p);
    }
    const series = [];
    for (let line = 0; line < lines; ++line) {
      const values = new Array(places * width);
      for (let p = 0; p < places; ++p) {
        const k = line * places + p;
        const [a, b] = Number.isNaN(least[k]) ? [null, null] :
          [least[k], most[k]];
        if (width === 1) values[p] = a;
        else {
          values[2 * p] = a;
          values[2 * p + 1] = b;
        }
      }
      const band = bands ? [[], []] : null;
      for (let p = 0; bands && p < places; ++p) {
        const k = line * places + p;
        for (const [side, from] of [[0, bandLow], [1, bandHigh]]) {
          const v = Number.isNaN(from[k]) ? null : from[k];
          for (let w = 0; w < width; ++w) band[side].push(v);
        }
      }
      series.push({
        group: groups[Math.floor(line / shownFigures.length)],
        figure: shownFigures[line % shownFigures.length],
        values, band,
      });
    }
    return {xColumn, groupColumn, categories, xs: xData, series,
      summarised: !exact || pairs, groups: groups.length, drawnGroups,
      names: job.figureNames,
      xTitle: xColumn < 0 ? 'Line' : job.sheet.header[xColumn],
      groupTitle: groupColumn < 0 ? '' : job.sheet.header[groupColumn]};
  }

  // Each shown line's band, under the lines: the interval from its lower to
  // its upper bounds, across the places where it has both.
  function drawBands(u, series) {
    const {left, top, width: w, height: h} = u.bbox;
    u.ctx.save();
    u.ctx.beginPath();
    u.ctx.rect(left, top, w, h);
    u.ctx.clip();
    u.ctx.globalAlpha = 0.18;
    series.forEach((s, k) => {
      if (!s.band || !u.series[k + 1].show) return;
      const [low, high] = s.band;
      const xs = u.data[0];
      const at = [];
      for (let i = 0; i < xs.length; ++i) {
        if (low[i] != null && high[i] != null) at.push(i);
      }
      if (at.length === 0) return;
      const x = (i) => u.valToPos(xs[i], 'x', true);
      u.ctx.fillStyle = u.series[k + 1].stroke();
      u.ctx.beginPath();
      at.forEach((i, n) => u.ctx[n ? 'lineTo' : 'moveTo'](x(i),
          u.valToPos(high[i], 'y', true)));
      for (let n = at.length - 1; n >= 0; --n) {
        u.ctx.lineTo(x(at[n]), u.valToPos(low[at[n]], 'y', true));
      }
      u.ctx.closePath();
      u.ctx.fill();
    });
    u.ctx.restore();
  }

  let chart = null;
  let charts = 0;
  async function drawChart() {
    // The last chart asked for is drawn, whatever was asked before it.
    const id = ++charts;
    const shown = job;
    const still = () => charts === id && job === shown;
    if (plot) { plot.destroy(); plot = null; }
    const figure = byId('tables-chart');
    if (job.rows === 0 || job.refused === job.rows) {
      figure.hidden = true;
      return;
    }
    const data = await chartData();
    if (!data || !still()) return;
    chart = data;
    figure.hidden = false;
    const {xTitle, groupTitle, categories, xs, series} = data;
    const integers = xs.every(Number.isInteger);
    const {names} = data;
    const seriesName = (s) => (s.group !== '' ? `${s.group} ` : '') +
        names[s.figure];
    byId('tables-plot').setAttribute('aria-label', `Chart of ` +
        `${[...new Set(series.map((s) => names[s.figure]))].join(', ')}` +
        `, in millibits, against ${xTitle}` +
        (groupTitle ? `, one line per ${groupTitle}` : ''));
    byId('tables-chart-note').textContent = [
      data.groups > data.drawnGroups ? `The first ${data.drawnGroups} of ` +
        `${numberFormat.format(data.groups)} values of ${groupTitle} are ` +
        'drawn.' : '',
      data.summarised ? 'Where a line has several values at one place ' +
        'along the axis, it is drawn from the least to the greatest.' : '',
    ].filter(Boolean).join(' ');
    const width = Math.max(320, Math.min(960, view.clientWidth - 16));
    await pause();
    if (!still()) return;
    const xLabel = (v) => categories ?
        (Number.isInteger(v) ? categories[v] ?? '' : '') : String(v);
    // A colour a group and a dash a figure; with one group and figures of
    // other actors than U, I and G, which may be many, a colour a figure.
    const figuresDrawn = Math.max(1, new Set(series.map((x) => x.figure)).size);
    const byFigure = data.drawnGroups <= 1 && job.sheet.actors !== 'UIG';
    const lineStyle = (s, i) => byFigure ? {
      stroke: COLOURS[i % COLOURS.length],
      dash: DASHES[Math.floor(i / COLOURS.length) % DASHES.length],
    } : {
      stroke: COLOURS[Math.floor(i / figuresDrawn) % COLOURS.length],
      dash: DASHES[s.figure % DASHES.length],
    };
    plot = new uPlot({
      width, height: 360,
      scales: {
        x: {time: false},
        y: {range: (u, min, max) => {
          let lowest = Math.min(0, min ?? 0);
          let highest = Math.max(0, max ?? 0);
          for (const s of series) {
            for (const v of s.band?.[0] ?? []) if (v < lowest) lowest = v;
            for (const v of s.band?.[1] ?? []) if (v > highest) highest = v;
          }
          const pad = (highest - lowest) * 0.05 || 1;
          return [lowest - pad, highest + pad];
        }},
      },
      axes: [
        {label: xTitle, stroke: '#222', size: 60,
          ...(categories || integers ? {incrs: [1, 2, 5, 10, 20, 50, 100,
            200, 500, 1000, 2000, 5000, 1e4, 2e4, 5e4, 1e5, 2e5, 5e5, 1e6]} :
            {}),
          values: (u, splits) => splits.map(xLabel)},
        {label: 'millibits', stroke: '#222', size: 70},
      ],
      cursor: {drag: {x: true, y: false}},
      legend: {live: true},
      series: [
        {label: xTitle, value: (u, v) => v == null ? '' : xLabel(v)},
        ...series.map((s, i) => ({
          label: seriesName(s),
          ...lineStyle(s, i),
          width: 2,
          spanGaps: true,
          points: {show: xs.length <= 60},
          value: (u, v) => v == null ? '' : String(v),
        })),
      ],
      hooks: {
        drawAxes: [(u) => {
          // The zero line: below it, T means synergy.
          const y = Math.round(u.valToPos(0, 'y', true)) + 0.5;
          const {left, width: w} = u.bbox;
          u.ctx.save();
          u.ctx.strokeStyle = '#000';
          u.ctx.lineWidth = 1;
          u.ctx.beginPath();
          u.ctx.moveTo(left, y);
          u.ctx.lineTo(left + w, y);
          u.ctx.stroke();
          u.ctx.restore();
          drawBands(u, series);
        }],
        setScale: [(u, key) => { if (key === 'x') showZoom(u); }],
        setCursor: [(u) => showTip(u)],
      },
    }, [xs, ...series.map((s) => s.values)], byId('tables-plot'));
    tip = document.createElement('div');
    tip.className = 'tables-tip';
    tip.setAttribute('aria-hidden', 'true');
    tip.hidden = true;
    plot.over.append(tip);
    plot.over.addEventListener('mouseleave', () => { tip.hidden = true; });
    showZoom(plot);
    // What is drawn, for whoever checks the chart by its data; nothing
    // while a new chart replaces this one.
    byId('tables-plot').chartData = () => (plot && plot.data ? {
      xs: [...plot.data[0]],
      series: plot.series.slice(1).map((s, k) => ({label: s.label,
        show: s.show, values: plot.data[k + 1],
        band: series[k].band && {low: series[k].band[0],
          high: series[k].band[1]}})),
    } : null);
    view.dispatchEvent(new CustomEvent('quindle-chart'));
  }

  // Values near the pointer, beside it.
  let tip = null;
  function showTip(u) {
    const i = u.cursor.idx;
    if (!tip || i == null || u.cursor.left < 0) {
      if (tip) tip.hidden = true;
      return;
    }
    const lines = [u.series[0].value(u, u.data[0][i])];
    u.series.slice(1).forEach((s, k) => {
      const v = u.data[k + 1][i];
      if (s.show && v != null) lines.push(`${s.label}: ${v}`);
    });
    tip.textContent = lines.slice(0, 13).join('\n');
    tip.hidden = false;
    const left = u.cursor.left + 12;
    tip.style.left = `${left + 160 > u.over.clientWidth ?
      u.cursor.left - 172 : left}px`;
    tip.style.top = `${Math.max(0, u.cursor.top - 20)}px`;
  }

  const fullRange = () => [plot.data[0][0], plot.data[0].at(-1)];
  function showZoom(u) {
    const [low, high] = [u.scales.x.min, u.scales.x.max];
    const [first, last] = fullRange();
    const zoomed = low > first || high < last;
    byId('tables-reset').disabled = !zoomed;
    byId('tables-plot').dataset.zoomed = zoomed ? 'true' : 'false';
  }
  const resetZoom = () => {
    if (!plot) return;
    const [first, last] = fullRange();
    plot.setScale('x', {min: first, max: last});
  };
  byId('tables-reset').addEventListener('click', resetZoom);
  // By keyboard on the chart: + and - zoom in and out about the middle,
  // the arrows move along, Escape or 0 shows all.
  byId('tables-plot').addEventListener('keydown', (event) => {
    if (!plot) return;
    const {min, max} = plot.scales.x;
    const span = max - min;
    const [first, last] = fullRange();
    const set = (low, high) => {
      plot.setScale('x', {min: Math.max(first, low), max: Math.min(last, high)});
    };
    switch (event.key) {
      case '+': case '=': set(min + span / 4, max - span / 4); break;
      case '-': set(min - span / 2, max + span / 2); break;
      case 'ArrowLeft': set(min - span / 4, max - span / 4); break;
      case 'ArrowRight': set(min + span / 4, max + span / 4); break;
      case 'Escape': case '0': resetZoom(); break;
      default: return;
    }
    event.preventDefault();
  });
  for (const control of [xSelect, groupSelect, seriesGroup]) {
    control.addEventListener('change', () => { if (job?.finished) drawChart(); });
  }

  // --- The chart for papers: SVG, and PNG at three times the density ------
  // Only the lines shown, with a title, the axis captions and a legend.
  function chartSvg() {
    const W = 960;
    const H = 560;
    const box = {left: 90, top: 60, right: W - 30, bottom: 400};
    const shown = plot.series.slice(1).map((s, k) => ({s, k}))
        .filter(({s}) => s.show);
    const xs = plot.data[0];
    const xMin = plot.scales.x.min;
    const xMax = plot.scales.x.max;
    const yMin = plot.scales.y.min;
    const yMax = plot.scales.y.max;
    const px = (x) => box.left + (x - xMin) / (xMax - xMin || 1) *
        (box.right - box.left);
    const py = (y) => box.bottom - (y - yMin) / (yMax - yMin || 1) *
        (box.bottom - box.top);
    const escape = (t) => String(t).replace(/[&<>"]/g, (c) =>
      ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);
    const out = [`<svg xmlns="http://www.w3.org/2000/svg" width="${W}" ` +
      `height="${H}" viewBox="0 0 ${W} ${H}" font-family="sans-serif" ` +
      'font-size="14">', `<rect width="${W}" height="${H}" fill="#fff"/>`];
    const title = `${[...new Set(shown.map(({k}) =>
      chart.names[chart.series[k].figure]))].join(', ')} against ` +
      `${chart.xTitle}${chart.groupTitle ? `, one line per ` +
        chart.groupTitle : ''}`;
    out.push(`<text x="${W / 2}" y="30" text-anchor="middle" ` +
        `font-size="18">${escape(title)}</text>`);
    // Axes, ticks and their captions.
    const ticks = (low, high, n) => {
      const step0 = (high - low) / n;
      const magnitude = 10 ** Math.floor(Math.log10(step0 || 1));
      const step = [1, 2, 5, 10].map((m) => m * magnitude)
          .find((s) => s >= step0) ?? magnitude * 10;
      const result = [];
      for (let v = Math.ceil(low / step) * step; v <= high + step * 1e-9;
        v += step) {
        result.push(Math.round(v / step) * step);
      }
      return result;
    };
    for (const y of ticks(yMin, yMax, 6)) {
      out.push(`<line x1="${box.left}" x2="${box.right}" y1="${py(y)}" ` +
          `y2="${py(y)}" stroke="${y === 0 ? '#000' : '#ddd'}"/>`,
      `<text x="${box.left - 8}" y="${py(y) + 5}" text-anchor="end">` +
          `${escape(String(Number(y.toPrecision(12))))}</text>`);
    }
    const xTicks = ticks(xMin, xMax, 8).filter((x) =>
      !chart.categories || Number.isInteger(x));
    for (const x of xTicks) {
      const text = chart.categories ? chart.categories[x] ?? '' :
        String(Number(x.toPrecision(12)));
      out.push(`<line x1="${px(x)}" x2="${px(x)}" y1="${box.bottom}" ` +
          `y2="${box.bottom + 5}" stroke="#000"/>`,
      `<text x="${px(x)}" y="${box.bottom + 22}" text-anchor="middle">` +
          `${escape(text)}</text>`);
    }
    out.push(`<rect x="${box.left}" y="${box.top}" width="${box.right -
        box.left}" height="${box.bottom - box.top}" fill="none" ` +
        'stroke="#000"/>',
    `<text x="${(box.left + box.right) / 2}" y="${box.bottom + 48}" ` +
        `text-anchor="middle">${escape(chart.xTitle)}</text>`,
    `<text transform="translate(24 ${(box.top + box.bottom) / 2}) ` +
        'rotate(-90)" text-anchor="middle">millibits</text>');
    out.push(`<clipPath id="plot"><rect x="${box.left}" y="${box.top}" ` +
        `width="${box.right - box.left}" height="${box.bottom - box.top}"/>` +
        '</clipPath>');
    let legendX = box.left;
    let legendY = box.bottom + 80;
    for (const {s, k} of shown) {
      const values = plot.data[k + 1];
      const points = [];
      for (let i = 0; i < xs.length; ++i) {
        if (values[i] != null) {
          points.push(`${px(xs[i]).toFixed(2)},${py(values[i]).toFixed(2)}`);
        }
      }
      const dash = s.dash?.length ? ` stroke-dasharray="${s.dash.join(' ')}"` :
        '';
      const stroke = s._stroke ?? s.stroke();
      const band = chart.series[k].band;
      if (band) {
        const at = [...xs.keys()].filter((i) =>
          band[0][i] != null && band[1][i] != null);
        const edge = [...at.map((i) => [i, band[1][i]]),
          ...at.reverse().map((i) => [i, band[0][i]])];
        out.push(`<polygon clip-path="url(#plot)" fill="${stroke}" ` +
            'fill-opacity="0.18" points="' + edge.map(([i, v]) =>
            `${px(xs[i]).toFixed(2)},${py(v).toFixed(2)}`).join(' ') +
            '"/>');
      }
      out.push(`<polyline clip-path="url(#plot)" fill="none" ` +
          `stroke="${stroke}" stroke-width="2"${dash} ` +
          `points="${points.join(' ')}"><title>${escape(s.label)}</title>` +
          '</polyline>');
      const label = escape(s.label);
      const width = 44 + s.label.length * 8 + 18;
      if (legendX + width > W - 20) {
        legendX = box.left;
        legendY += 22;
      }
      out.push(`<line x1="${legendX}" x2="${legendX + 36}" y1="${legendY}" ` +
          `y2="${legendY}" stroke="${stroke}" stroke-width="2"${dash}/>`,
      `<text x="${legendX + 44}" y="${legendY + 5}">${label}</text>`);
      legendX += width;
    }
    out.push('</svg>\n');
    return out.join('\n');
  }
  const svgName = () => `${baseName()}-chart`;
  byId('tables-svg').addEventListener('click', () => {
    if (!plot) return;
    save(new Blob([chartSvg()], {type: 'image/svg+xml'}), `${svgName()}.svg`);
  });
  byId('tables-png').addEventListener('click', () => {
    if (!plot) return;
    const svg = chartSvg();
    const image = new Image();
    const scale = 3;
    image.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = image.width * scale;
      canvas.height = image.height * scale;
      const ctx = canvas.getContext('2d');
      ctx.scale(scale, scale);
      ctx.drawImage(image, 0, 0);
      canvas.toBlob((blob) => save(blob, `${svgName()}.png`), 'image/png');
    };
    image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
  });

  // --- Out ----------------------------------------------------------------
  const baseName = () => job.name === PASTED ? 'tables' :
      job.name.replace(/\.[^.]*$/, '') || 'tables';
  const joined = (header, key) => [header, ...job.pieces.map((p) => p[key])];

  function save(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  // The tool's CSV, its bytes as the module wrote them.
  byId('tables-download').addEventListener('click', () => {
    if (!job?.finished) return;
    save(new Blob(joined(job.sheet.csvHeader, 'csv'), {type: 'text/csv'}),
        `${baseName()}-figures.csv`);
  });
  // Of a sheet read with decimal commas: the tool's CSV with
  // --output-delimiter ';', as spreadsheets that write decimal commas read it.
  byId('tables-download-semicolons').addEventListener('click', () => {
    if (!job?.finished || !job.sheet.decimalComma) return;
    save(new Blob(joined(job.sheet.semicolonHeader, 'semicolons'),
        {type: 'text/csv'}), `${baseName()}-figures-semicolons.csv`);
  });

  // The tool's workbook, written by a worker of its own from the sheet's
  // text read again as it was read, so the view's workers stay free.
  byId('tables-xlsx').addEventListener('click', async () => {
    if (!job?.finished) return;
    const shown = job;
    const button = byId('tables-xlsx');
    button.disabled = true;
    const worker = new Worker(workerUrl);
    try {
      const bytes = await new Promise((resolve, reject) => {
        worker.onmessage = ({data}) => {
          if (data.type === 'workbook') resolve(data.bytes);
        };
        worker.onerror = (event) => {
          event.preventDefault();
          reject(new Error(event.message));
        };
        for (const piece of textPieces(shown.input)) {
          worker.postMessage({type: 'text', id: shown.id, bytes: piece});
        }
        worker.postMessage({type: 'text', id: shown.id,
          bytes: new ArrayBuffer(0)});
        worker.postMessage({type: 'read', id: shown.id,
          decimalComma: shown.decimalComma, recognise: shown.recognise,
          name: shown.name, actors: shown.actors, sure: shown.sure});
        worker.postMessage({type: 'workbook', id: shown.id});
      });
      save(new Blob([bytes], {type: 'application/' +
          'vnd.openxmlformats-officedocument.spreadsheetml.sheet'}),
      `${baseName()}-figures.xlsx`);
    } catch (error) {
      announce(`The workbook could not be made: ${error.message}`);
    } finally {
      worker.terminate();
      button.disabled = !job?.finished;
    }
  });

  // Tab-separated, as a spreadsheet takes cells from the clipboard.
  byId('tables-copy').addEventListener('click', async () => {
    if (!job?.finished) return;
    const text = joined(job.sheet.tsvHeader, 'tsv')
        .map((bytes) => decoder.decode(bytes)).join('');
    let copied = false;
    try {
      await navigator.clipboard.writeText(text);
      copied = true;
    } catch {
      // Where the clipboard's asynchronous writing is not allowed, the copy
      // command of the click still is.
      const put = (event) => {
        event.clipboardData.setData('text/plain', text);
        event.preventDefault();
        copied = true;
      };
      document.addEventListener('copy', put, {once: true});
      document.execCommand('copy');
      document.removeEventListener('copy', put);
    }
    announce(copied ? `Copied ${rowsText(job.rows)} with the header row, ` +
        'tab-separated: paste them into a sheet.' :
        'The browser did not let the page copy.');
  });

  // New workers warm up at once for the next sheet.
  byId('tables-cancel').addEventListener('click', () => {
    cancel(true);
    makeWorkers();
  });

  // --- In -----------------------------------------------------------------
  document.addEventListener('paste', (event) => {
    if (view.hidden) return;
    // A paste into the filter box is the filter's.
    if (event.target === filterBox) return;
    const text = event.clipboardData?.getData('text/plain');
    if (!text) return;
    event.preventDefault();
    start(text, PASTED);
  });
  byId('tables-open').addEventListener('click', () => fileInput.click());
  // A file is read as the command-line tool reads it: as UTF-8 when it
  // starts with UTF-8's byte-order mark or is well-formed UTF-8 (its bytes
  // as they are), and otherwise, as Excel saves CSV on Windows, in
  // Windows-1252, which the browser decodes.
  const open = async (file) => {
    const bytes = await file.arrayBuffer();
    const start3 = new Uint8Array(bytes, 0, Math.min(3, bytes.byteLength));
    const marked = start3.length === 3 && start3[0] === 0xEF &&
        start3[1] === 0xBB && start3[2] === 0xBF;
    if (!marked) {
      try {
        new TextDecoder('utf-8', {fatal: true}).decode(bytes);
      } catch {
        start(new TextDecoder('windows-1252').decode(bytes), file.name,
            `${file.name} is not UTF-8; it was read as Windows-1252.`);
        return;
      }
    }
    start(bytes, file.name);
  };
  fileInput.addEventListener('change', () => {
    if (fileInput.files.length) open(fileInput.files[0]);
    fileInput.value = '';
  });
  // The outline shows while a file is dragged over the view, and clears
  // whenever the drag leaves it (not when it passes onto a part of it),
  // ends, or drops.
  const unmark = () => view.classList.remove('dropping');
  view.addEventListener('dragover', (event) => {
    if (!event.dataTransfer.types.includes('Files')) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    view.classList.add('dropping');
  });
  view.addEventListener('dragleave', (event) => {
    if (!view.contains(event.relatedTarget)) unmark();
  });
  document.addEventListener('dragend', unmark);
  view.addEventListener('drop', (event) => {
    unmark();
    const file = event.dataTransfer.files[0];
    if (!file) return;
    event.preventDefault();
    open(file);
  });
  // The same sheet again, its counts those of the actors given; empty, of
  // those its columns name.
  actorsBox.addEventListener('input', () => { delete actorsBox.dataset.found; });
  actorsBox.addEventListener('change', () => {
    const shown = reading ?? job;
    if (shown?.input !== undefined) {
      start(shown.input, shown.name, shown.fileNote, shown.recognise);
    }
  });
  // The same sheet again, its counts read with the other decimal mark.
  comma.addEventListener('change', () => {
    if (job?.input !== undefined) {
      start(job.input, job.name, job.fileNote, false);
    }
  });
  // The sheet again, when the figures asked for change.
  for (const box of sureBoxes) {
    box.addEventListener('change', () => {
      const shown = reading ?? job;
      if (shown?.input !== undefined &&
          JSON.stringify(sure()) !== JSON.stringify(shown.sure)) {
        start(shown.input, shown.name, shown.fileNote, false);
      }
    });
  }

  view.addEventListener('quindle-quit', () => {
    cancel(false);
    stopWorkers();
  });
  makeWorkers();
})();
