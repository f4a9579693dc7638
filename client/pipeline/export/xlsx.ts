// Spreadsheet files (XLSX). The library is loaded only when a file is made,
// so the start of the client does not carry it.
export const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

export interface SheetData {
  name: string;
  rows: ReadonlyArray<ReadonlyArray<string | number>>;
}

/** A workbook of one worksheet per table: the first row bold and kept in view, columns wide enough to read. */
export async function xlsxFile(sheets: readonly SheetData[]): Promise<Blob> {
  const { default: ExcelJS } = await import('exceljs');
  const book = new ExcelJS.Workbook();
  book.creator = 'Quillary';
  for (const sheet of sheets) {
    // a worksheet name holds at most 31 characters and none of : \ / ? * [ ]
    const worksheet = book.addWorksheet(sheet.name.replace(/[:\\/?*[\]]/g, ' ').slice(0, 31) || 'Sheet');
    // texts stay texts: a value starting with "=" is never made a formula
    worksheet.addRows(sheet.rows.map((row) => [...row]));
    worksheet.getRow(1).font = { bold: true };
    worksheet.views = [{ state: 'frozen', ySplit: 1 }];
    worksheet.columns.forEach((column, index) => {
      const widest = Math.max(...sheet.rows.map((row) => String(row[index] ?? '').length), 4);
      column.width = Math.min(60, widest + 2);
      column.alignment = { vertical: 'top', wrapText: widest > 60 };
    });
  }
  const bytes = await book.xlsx.writeBuffer();
  return new Blob([bytes], { type: XLSX_TYPE });
}
