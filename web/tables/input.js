// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// How a sheet comes into the Many tables view: pasted, opened or dropped,
// and read again when what is asked of it changes.

import {EXAMPLE, PASTED, byId, job, view} from './common.js';
import {actorsBox, comma, sure, sureBoxes} from './options.js';
import {reading, start} from './compute.js';
import {filterBox} from './table.js';

const fileInput = byId('tables-file');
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
// A sheet to try the view on, one click from the empty view: read as its
// text would be if it were pasted.
byId('tables-example').addEventListener('click', () => {
  start(byId('tables-example-sheet').textContent, EXAMPLE);
});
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
