// libFuzzer entry for the .xlsx reader. The first byte chooses the input form: even, the rest is
// the workbook file itself; odd, the rest is its XML parts joined by a marker (see stored_zip.h).
#include "stored_zip.h"
#include "utils/xlsx_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if ((data[0] & 1) != 0) {
        bytes = stored_zip::from_parts(bytes);
    }
    xlsx::Workbook workbook; // the limits the program itself uses
    QString error;
    if (!workbook.open_data(bytes, error)) {
        return 0;
    }
    for (int i = 0; i < workbook.sheet_names().size() && i < 4; ++i) {
        xlsx::Sheet sheet;
        if (!workbook.read_sheet(i, sheet, error)) {
            continue;
        }
        for (const xlsx::Cell& cell : sheet.cells) {
            (void)xlsx::cell_text(cell.value);
            (void)workbook.format(cell.style);
        }
        if (qint64(sheet.row_count) * sheet.column_count <= 100000) {
            (void)sheet.dense_values();
        }
        (void)sheet.column_width(0);
    }
    return 0;
}
