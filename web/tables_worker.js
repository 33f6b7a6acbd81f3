// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A worker of the Many tables view, made from this text after the sheets'
// module's: it takes a sheet's text in pieces and reads it, then computes
// the rows the page asks for, a piece at a time, and hands back what the
// module wrote for them. Asked to warm up, it computes a made-up sheet first,
// so that the engine has compiled the computation before a sheet comes.
'use strict';

(() => {
  const calculation = createQuindleTables();
  let sheet = null;
  let sheetId = -1;

  self.onmessage = async ({data}) => {
    const quindle = await calculation;
    if (data.type === 'warm') {
      quindle.warmUp();
    } else if (data.type === 'text') {
      if (data.id !== sheetId) {
        if (sheet) sheet.delete();
        sheet = new quindle.TablesSheet();
        sheetId = data.id;
      }
      sheet.append(new Uint8Array(data.bytes));
    } else if (data.type === 'read' && data.id === sheetId) {
      sheet.read(data.decimalComma, data.recognise, data.name, data.actors,
          data.sure);
      self.postMessage({type: 'sheet', id: data.id, sheet: sheet.describe()});
    } else if (data.type === 'advice' && data.id === sheetId) {
      self.postMessage({type: 'advice', id: data.id,
        text: sheet.advice(data.rows)});
    } else if (data.type === 'workbook' && data.id === sheetId) {
      const bytes = sheet.workbook();
      self.postMessage({type: 'workbook', id: data.id, bytes}, [bytes.buffer]);
    } else if (data.type === 'rows' && data.id === sheetId) {
      const rows = sheet.compute(data.from, data.to);
      self.postMessage({type: 'rows', id: data.id, piece: data.piece, rows},
          [rows.csv.buffer, rows.tsv.buffer, rows.semicolons.buffer,
            rows.cells.buffer,
            rows.offsets.buffer, rows.rounded.buffer,
            rows.roundedOffsets.buffer, rows.values.buffer, rows.bounds.buffer,
            rows.refused.buffer, rows.lines.buffer]);
    }
  };
})();
