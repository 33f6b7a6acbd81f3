// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A worker of the Many tables view, made from this text after the module's:
// it reads the sheet it is given, then computes the rows the page asks for,
// a piece at a time, and hands back what the module wrote for them.
'use strict';

(() => {
  const calculation = createQuindle();
  let sheet = null;
  let sheetId = -1;
  let labelColumn = -1;
  let columns = 0;
  const decoder = new TextDecoder();

  self.onmessage = async ({data}) => {
    const quindle = await calculation;
    if (data.type === 'sheet') {
      if (sheet) sheet.delete();
      const input = typeof data.input === 'string' ?
          data.input : new Uint8Array(data.input);
      sheet = new quindle.TablesSheet(input, data.decimalComma);
      sheetId = data.id;
      const description = sheet.describe();
      // The chart's axis: the first column that is not a count.
      description.labelColumn = description.header.findIndex((_, c) =>
        !description.countColumns.includes(c));
      labelColumn = description.labelColumn;
      columns = description.header.length + 6;
      self.postMessage({type: 'sheet', id: data.id, sheet: description});
    } else if (data.type === 'rows' && data.id === sheetId) {
      const rows = sheet.compute(data.from, data.to);
      // The labels of the chart's axis as text, read here rather than by
      // the page, which has the whole sheet's to take at once.
      rows.labels = [];
      if (labelColumn >= 0) {
        for (let r = 0; r < rows.refused.length; ++r) {
          const k = r * columns + labelColumn;
          rows.labels.push(decoder.decode(
              rows.cells.subarray(rows.offsets[k], rows.offsets[k + 1])));
        }
      }
      self.postMessage({type: 'rows', id: data.id, piece: data.piece, rows},
          [rows.csv.buffer, rows.tsv.buffer, rows.cells.buffer,
            rows.offsets.buffer, rows.rounded.buffer,
            rows.roundedOffsets.buffer, rows.values.buffer,
            rows.refused.buffer]);
    }
  };
})();
