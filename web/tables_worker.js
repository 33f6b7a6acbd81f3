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

  self.onmessage = async ({data}) => {
    const quindle = await calculation;
    if (data.type === 'sheet') {
      if (sheet) sheet.delete();
      const input = typeof data.input === 'string' ?
          data.input : new Uint8Array(data.input);
      sheet = new quindle.TablesSheet(input, data.decimalComma);
      sheetId = data.id;
      self.postMessage({type: 'sheet', id: data.id, sheet: sheet.describe()});
    } else if (data.type === 'rows' && data.id === sheetId) {
      const rows = sheet.compute(data.from, data.to);
      self.postMessage({type: 'rows', id: data.id, piece: data.piece, rows},
          [rows.csv.buffer, rows.tsv.buffer, rows.cells.buffer,
            rows.offsets.buffer, rows.values.buffer, rows.refused.buffer]);
    }
  };
})();
