// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The Many tables view: a sheet pasted, opened or dropped is read and
// computed by the module in workers, one a core, a piece of rows at a time;
// the page keeps the pieces in order, shows the rows in view, and draws the
// chart. Every text shown, copied or saved, and every number drawn, comes
// from the module; nothing here reads a count or writes a figure.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const view = byId('tables');
  const windowPart = byId(JSON.parse(byId('layout').textContent).window);
  const views = byId('views');
  const status = byId('tables-status');
  const work = byId('tables-work');
  const progress = byId('tables-progress');
  const count = byId('tables-count');
  const result = byId('tables-result');
  const scroller = byId('tables-scroll');
  const table = byId('tables-table');
  const comma = byId('tables-comma');
  const fileInput = byId('tables-file');
  const decoder = new TextDecoder();
  const numberFormat = new Intl.NumberFormat('en');
  const rowsText = (n) => `${numberFormat.format(n)} ${n === 1 ? 'row' : 'rows'}`;

  // --- The two views ------------------------------------------------------
  // The window stays as it is; the view is the page's address #tables.
  const showView = (focus) => {
    const tables = location.hash === '#tables';
    view.hidden = !tables;
    windowPart.hidden = tables;
    views.hidden = tables;
    if (!focus) return;
    if (tables) byId('tables-title').focus();
    else byId(JSON.parse(byId('layout').textContent).focusOrder[0]).focus();
  };
  window.addEventListener('hashchange', () => showView(true));
  showView(location.hash === '#tables');
  byId('window-link').addEventListener('click', (event) => {
    event.preventDefault();
    history.pushState(null, '', location.pathname + location.search);
    showView(true);
  });
  // Tab goes round the window's controls and never leaves them, as on the
  // desktop; F6, the key that moves between the parts of a window, reaches
  // the link below it.
  windowPart.addEventListener('keydown', (event) => {
    if (event.key !== 'F6') return;
    event.preventDefault();
    byId('tables-link').focus();
  });

  // --- Workers ------------------------------------------------------------
  // The module's text with the worker's, so a worker needs nothing fetched:
  // the page works from disk.
  const workerUrl = URL.createObjectURL(new Blob([
    byId('quindle-module').textContent, '\n',
    byId('tables-worker').textContent,
  ], {type: 'text/javascript'}));
  const workerCount = Math.max(1, Math.min(navigator.hardwareConcurrency || 2,
      32));
  let workers = [];
  const stopWorkers = () => {
    for (const worker of workers) worker.terminate();
    workers = [];
  };

  // The sheet being computed, or the last one computed.
  let job = null;
  let jobs = 0;

  // Rows [0, done) are in, in order: what the table shows while the rest is
  // computed.
  const rowOf = (r) => {
    const piece = job.pieces[Math.floor(r / job.pieceRows)];
    return {piece, at: r % job.pieceRows};
  };
  const cellText = (piece, at, column) => {
    const k = at * job.columns.length + column;
    return decoder.decode(
        piece.cells.subarray(piece.offsets[k], piece.offsets[k + 1]));
  };
  // T, I and R (figure 0, 1, 2) with two decimals, as the table shows them.
  const roundedText = (piece, at, figure) => {
    const k = at * 3 + figure;
    return decoder.decode(piece.rounded.subarray(piece.roundedOffsets[k],
        piece.roundedOffsets[k + 1]));
  };

  const announce = (text) => { status.textContent = text; };

  function start(input, name, note = '') {
    cancel(false);
    const id = ++jobs;
    job = {id, input, name, note, decimalComma: comma.checked, pieces: [],
      done: 0, computed: 0, rows: 0, columns: [], started: performance.now()};
    result.hidden = true;
    announce('Reading the sheet...');
    if (workers.length === 0) {
      workers = Array.from({length: workerCount}, () => new Worker(workerUrl));
    }
    let next = 0;
    let received = 0;
    const hand = (worker) => {
      if (next * job.pieceRows >= job.rows) return;
      const piece = next++;
      worker.postMessage({type: 'rows', id, piece, from: piece * job.pieceRows,
        to: Math.min(job.rows, (piece + 1) * job.pieceRows)});
    };
    for (const worker of workers) {
      worker.onmessage = ({data}) => {
        if (data.id !== id || job?.id !== id) return;
        if (data.type === 'sheet') {
          if (!job.sheet) begin(data.sheet);
          if (job.sheet.error) return;
          // Two pieces at a time, so a worker never waits for the page.
          hand(worker);
          hand(worker);
          return;
        }
        job.pieces[data.piece] = data.rows;
        job.computed += data.rows.refused.length;
        received++;
        while (job.pieces[Math.floor(job.done / job.pieceRows)] &&
               job.done < job.rows) {
          job.done = Math.min(job.rows, job.done + job.pieceRows);
        }
        hand(worker);
        showProgress();
        if (received === job.pieceCount) finish();
      };
      worker.onerror = (event) => {
        event.preventDefault();
        fail(`The computation stopped: ${event.message}`);
      };
      worker.postMessage({type: 'sheet', id, input, decimalComma:
          job.decimalComma});
    }
  }

  function begin(sheet) {
    job.sheet = sheet;
    if (sheet.error) {
      const sentence = sheet.error[0].toUpperCase() + sheet.error.slice(1);
      fail(`${job.name} cannot be read: ${sentence}`);
      return;
    }
    job.rows = sheet.rows;
    job.columns = [...sheet.header, 'T_mbit', 'I_mbit', 'R_mbit',
      'convergence', 'iterations', 'error'];
    // Pieces small enough to share out evenly and show progress, large
    // enough that passing them costs little.
    job.pieceRows = Math.max(1, Math.min(500,
        Math.ceil(sheet.rows / (workers.length * 16))));
    job.pieceCount = Math.ceil(sheet.rows / job.pieceRows);
    progress.max = Math.max(1, sheet.rows);
    progress.value = 0;
    work.hidden = false;
    for (const id of ['tables-copy', 'tables-download', 'tables-png']) {
      byId(id).disabled = true;
    }
    drawHeader();
    result.hidden = false;
    byId('tables-chart').hidden = true;
    announce(`Computing ${rowsText(sheet.rows)}...`);
    if (sheet.rows === 0) finish();
  }

  function fail(sentence) {
    stopWorkers();
    work.hidden = true;
    result.hidden = true;
    if (job) {
      job.failed = true;
      document.documentElement.dataset.tables = String(job.id);
    }
    announce(sentence);
  }

  // Cancel stops the workers at once, whatever row they are in; the rows in
  // so far stay in the table.
  function cancel(say) {
    if (!job || job.finished || job.failed) return;
    stopWorkers();
    job.failed = true;
    work.hidden = true;
    if (say) {
      announce(`Cancelled: ${rowsText(job.done)} of ` +
          `${numberFormat.format(job.rows)} computed. Nothing can be copied ` +
          'or saved from an unfinished sheet.');
    }
  }

  let progressFrame = 0;
  function showProgress() {
    if (progressFrame) return;
    progressFrame = requestAnimationFrame(() => {
      progressFrame = 0;
      if (!job) return;
      progress.value = job.computed;
      count.textContent = `${numberFormat.format(job.computed)} of ` +
          `${numberFormat.format(job.rows)}`;
      drawRows();
    });
  }

  function finish() {
    const id = job.id;
    job.finished = true;
    job.seconds = (performance.now() - job.started) / 1000;
    work.hidden = true;
    for (const button of ['tables-copy', 'tables-download', 'tables-png']) {
      byId(button).disabled = false;
    }
    let refused = 0;
    for (const piece of job.pieces) {
      for (const r of piece.refused) refused += r;
    }
    job.refused = refused;
    fitColumns();
    drawRows();
    // The chart in tasks of its own, so the page answers between them.
    setTimeout(() => {
      if (job?.id !== id) return;
      const data = chartData();
      setTimeout(() => {
        if (job?.id !== id) return;
        drawChart(data);
        announceResult();
      });
    });
  }

  function announceResult() {
    const refused = job.refused;
    announce(`${rowsText(job.rows)} computed` +
        (refused ? `; ${rowsText(refused)} refused, each saying why in ` +
          'its error column.' : '.') +
        (job.rows ? ' The table below gives every figure.' : '') +
        (job.note ? ` ${job.note}` : ''));
    document.documentElement.dataset.tables = String(job.id);
    view.dispatchEvent(new CustomEvent('quindle-tables', {detail: {
      rows: job.rows, refused, seconds: job.seconds}}));
  }

  // --- The table: only the rows in view are in the document ---------------
  const ROW_HEIGHT = 24;
  const tbody = table.tBodies[0];
  function drawHeader() {
    const tr = table.tHead.rows[0];
    // Counts and figures stand right-aligned, labels and errors left.
    const labels = job.sheet.header.length;
    job.numeric = job.columns.map((_, c) => c < labels ?
        job.sheet.countColumns.includes(c) : c < job.columns.length - 1);
    tr.replaceChildren(...['Row', ...job.columns].map((name, c) => {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = name;
      if (c > 0 && job.numeric[c - 1]) th.className = 'number';
      return th;
    }));
    fitColumns();
    scroller.scrollTop = 0;
    drawRows();
  }

  // Column widths from the header and the first rows, so the columns keep
  // still as rows scroll by; a cell that does not fit shows all of its text
  // when the pointer rests on it.
  function fitColumns() {
    const widths = job.columns.map((name) => name.length);
    const figures = job.sheet.header.length;
    const sample = Math.min(job.done, 2000);
    for (let r = 0; r < sample; ++r) {
      const {piece, at} = rowOf(r);
      for (let c = 0; c < job.columns.length; ++c) {
        const f = c - figures;
        const [offsets, k] = f >= 0 && f < 3 ?
            [piece.roundedOffsets, at * 3 + f] :
            [piece.offsets, at * job.columns.length + c];
        widths[c] = Math.max(widths[c], offsets[k + 1] - offsets[k]);
      }
    }
    const last = job.columns.length - 1;
    const ths = table.tHead.rows[0].cells;
    ths[0].style.width = `${String(job.rows).length + 2}ch`;
    widths.forEach((w, c) => {
      ths[c + 1].style.width =
          `${Math.min(c === last ? 90 : 24, Math.max(4, w)) + 2}ch`;
    });
  }

  function drawRows() {
    if (!job || !job.columns.length) return;
    const shown = job.done;
    table.setAttribute('aria-rowcount', String(shown + 1));
    const head = table.tHead.offsetHeight;
    const top = Math.max(0, scroller.scrollTop - head);
    const first = Math.min(shown, Math.floor(top / ROW_HEIGHT));
    const last = Math.min(shown,
        Math.ceil((top + scroller.clientHeight) / ROW_HEIGHT) + 1);
    const rows = [];
    const spacer = (height) => {
      const tr = document.createElement('tr');
      tr.className = 'spacer';
      tr.setAttribute('aria-hidden', 'true');
      const td = document.createElement('td');
      td.colSpan = job.columns.length + 1;
      td.style.height = `${height}px`;
      tr.append(td);
      return tr;
    };
    if (first > 0) rows.push(spacer(first * ROW_HEIGHT));
    for (let r = first; r < last; ++r) {
      const {piece, at} = rowOf(r);
      const tr = document.createElement('tr');
      tr.setAttribute('aria-rowindex', String(r + 2));
      const th = document.createElement('th');
      th.scope = 'row';
      th.textContent = String(r + 1);
      tr.append(th);
      if (piece.refused[at]) tr.className = 'refused';
      const figures = job.sheet.header.length;
      for (let c = 0; c < job.columns.length; ++c) {
        const td = document.createElement('td');
        const text = cellText(piece, at, c);
        // T, I and R with two decimals, every digit on hover; any cell cut
        // short by its column ends in an ellipsis and shows all of its text
        // on hover.
        const figure = c - figures;
        td.textContent = figure >= 0 && figure < 3 ?
            roundedText(piece, at, figure) : text;
        if (text !== '') td.title = text;
        if (job.numeric[c]) td.className = 'number';
        tr.append(td);
      }
      rows.push(tr);
    }
    if (last < shown) rows.push(spacer((shown - last) * ROW_HEIGHT));
    tbody.replaceChildren(...rows);
  }
  let scrollFrame = 0;
  scroller.addEventListener('scroll', () => {
    if (scrollFrame) return;
    scrollFrame = requestAnimationFrame(() => {
      scrollFrame = 0;
      drawRows();
    });
  });
  window.addEventListener('resize', () => drawRows());

  // --- The chart -----------------------------------------------------------
  let plot = null;
  const STEPS = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 1e4,
    2e4, 5e4, 1e5, 2e5, 5e5, 1e6];
  const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
  // The chart's points: the first label column (or the row number) against
  // T, I and R, as the module gave them.
  function chartData() {
    if (job.rows === 0) return null;
    const labelColumn = job.sheet.labelColumn;
    const labels = labelColumn < 0 ?
        Array.from({length: job.rows}, (_, r) => String(r + 1)) :
        job.pieces.flatMap((p) => p.labels).map((l) => l.trim());
    // Years and other numbers stand where they fall on the axis, in order;
    // any other label is one step along it, in the rows' order.
    const numeric = labelColumn >= 0 && labels.every((l) => NUMBER.test(l));
    const numbers = numeric ? labels.map(Number) : null;
    const order = Uint32Array.from(labels, (_, r) => r);
    if (numeric) order.sort((a, b) => numbers[a] - numbers[b]);
    const xs = Array.from(order, (r) => numeric ? numbers[r] : r + 1);
    const values = new Float64Array(job.rows * 3);
    job.pieces.forEach((p, i) => values.set(p.values, i * job.pieceRows * 3));
    const series = [0, 1, 2].map((f) => Array.from(order, (r) => {
      const v = values[r * 3 + f];
      return Number.isNaN(v) ? null : v;
    }));
    return {labelColumn, labels, numeric, xs, series};
  }

  function drawChart(data) {
    if (plot) { plot.destroy(); plot = null; }
    const figure = byId('tables-chart');
    figure.hidden = data === null;
    if (data === null) return;
    const {labelColumn, labels, numeric, xs, series} = data;
    const xTitle = labelColumn < 0 ? 'Row' : job.sheet.header[labelColumn];
    const width = Math.max(320, Math.min(960, view.clientWidth - 16));
    byId('tables-plot').setAttribute('aria-label',
        `Chart of T, I and R, in millibits, against ${xTitle}`);
    plot = new uPlot({
      width, height: 320,
      title: '',
      scales: {
        x: {time: false},
        y: {range: (u, min, max) => {
          const low = Math.min(0, min ?? 0);
          const high = Math.max(0, max ?? 0);
          const pad = (high - low) * 0.05 || 1;
          return [low - pad, high + pad];
        }},
      },
      axes: [
        {label: xTitle, stroke: '#222',
          ...(numeric ? {
            // Years as years: no grouping, and no steps between whole
            // numbers when every label is one.
            ...(xs.every(Number.isInteger) ? {incrs: STEPS} : {}),
            values: (u, splits) => splits.map((v) => String(v)),
          } : {
            incrs: STEPS,
            values: (u, splits) => splits.map((v) =>
                Number.isInteger(v) && v >= 1 && v <= labels.length ?
                    labels[v - 1] : ''),
          })},
        {label: 'millibits', stroke: '#222', size: 70},
      ],
      series: [
        {label: xTitle, value: (u, v) => v == null ? '' :
            numeric ? String(v) : labels[v - 1] ?? ''},
        {label: 'T', stroke: '#b00020', width: 2,
          points: {show: job.rows <= 60}},
        {label: 'I', stroke: '#0b5cad', width: 2, dash: [8, 4],
          points: {show: job.rows <= 60}},
        {label: 'R', stroke: '#1b7a1b', width: 2, dash: [2, 3],
          points: {show: job.rows <= 60}},
      ].map((s, i) => i === 0 ? s : {...s, spanGaps: false,
        value: (u, v) => v == null ? '' : String(v)}),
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
        }],
      },
    }, [xs, ...series], byId('tables-plot'));
  }

  // The chart as a PNG: the plot, and its legend drawn beneath it.
  function savePng() {
    if (!plot) return;
    const source = plot.ctx.canvas;
    const ratio = source.width / plot.width;
    const canvas = document.createElement('canvas');
    canvas.width = source.width;
    canvas.height = source.height + Math.round(36 * ratio);
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(source, 0, 0);
    ctx.scale(ratio, ratio);
    ctx.font = '14px sans-serif';
    ctx.textBaseline = 'middle';
    let x = plot.bbox.left / ratio;
    const y = source.height / ratio + 18;
    for (const s of plot.series.slice(1)) {
      ctx.strokeStyle = s._stroke ?? s.stroke();
      ctx.lineWidth = 2;
      ctx.setLineDash(s.dash ?? []);
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.lineTo(x + 30, y);
      ctx.stroke();
      ctx.fillStyle = '#000';
      ctx.fillText(s.label, x + 36, y);
      x += 36 + ctx.measureText(s.label).width + 24;
    }
    ctx.setLineDash([]);
    ctx.fillText('millibits', x, y);
    canvas.toBlob((blob) => save(blob, `${baseName()}-chart.png`), 'image/png');
  }

  // --- Out ----------------------------------------------------------------
  const baseName = () => job.name === 'The pasted sheet' ? 'tables' :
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
  byId('tables-png').addEventListener('click', savePng);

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

  byId('tables-cancel').addEventListener('click', () => cancel(true));

  // --- In -----------------------------------------------------------------
  document.addEventListener('paste', (event) => {
    if (view.hidden) return;
    const text = event.clipboardData?.getData('text/plain');
    if (!text) return;
    event.preventDefault();
    start(text, 'The pasted sheet');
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
  view.addEventListener('dragover', (event) => {
    if (!event.dataTransfer.types.includes('Files')) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    view.classList.add('dropping');
  });
  view.addEventListener('dragleave', (event) => {
    if (event.target === view) view.classList.remove('dropping');
  });
  view.addEventListener('drop', (event) => {
    view.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (!file) return;
    event.preventDefault();
    open(file);
  });
  // The same sheet again, its counts read with the other decimal mark.
  comma.addEventListener('change', () => {
    if (job) start(job.input, job.name, job.note);
  });

  // Quit ends the whole program, this view with the window.
  byId(JSON.parse(byId('layout').textContent).quit)
      .addEventListener('click', () => {
        cancel(false);
        stopWorkers();
        view.remove();
        views.remove();
      });
})();
