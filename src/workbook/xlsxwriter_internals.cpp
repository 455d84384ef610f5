#include "workbook/xlsxwriter_internals.h"

namespace quorvane {

bool XlsxwriterIsKnownVersion() {
    return LXW_VERSION_ID == kXlsxwriterVersionId && lxw_version_id() == kXlsxwriterVersionId;
}

std::FILE* SheetRowFile(lxw_worksheet* sheet) {
    return sheet->optimize_tmpfile;
}

void CloseSheetRowFile(lxw_worksheet* sheet) {
    if (sheet->optimize_tmpfile) {
        std::fclose(sheet->optimize_tmpfile);
        sheet->optimize_tmpfile = nullptr;
        // The sheet writes through this alias of the same file.
        sheet->file = nullptr;
    }
}

std::size_t SheetMaxUrlLength(const lxw_worksheet* sheet) {
    return sheet->max_url_length;
}

}  // namespace quorvane
