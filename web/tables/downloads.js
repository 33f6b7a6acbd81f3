// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the Many tables view gives out of a finished sheet: the tool's CSV,
// with semicolons too, its workbook, and its rows on the clipboard.

import {EXAMPLE, PASTED, announce, byId, decoder, job, rowsText} from
  './common.js';
import {textPieces, workerUrl} from './workers.js';

// A file's name: the sheet's, without its extension.
export const baseName = () => job.name === PASTED ? 'tables' :
    job.name === EXAMPLE ? 'example' :
    job.name.replace(/\.[^.]*$/, '') || 'tables';
const joined = (header, key) => [header, ...job.pieces.map((p) => p[key])];

// A file saved as the browser saves a download.
export function save(blob, name) {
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
