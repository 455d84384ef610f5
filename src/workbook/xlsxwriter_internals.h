#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <cstdio>

namespace quorvane {

// The few places where the workbook reaches into libxlsxwriter's own structures, because
// its interface offers nothing for them. Written against libxlsxwriter 1.1.4 (Debian 12);
// a test fails when the library in use is another, so that each one is checked again.
inline constexpr int kXlsxwriterVersionId = 114;

// Whether the headers and the library linked are the version these were written against.
bool XlsxwriterIsKnownVersion();

// The file a sheet in constant-memory mode writes its rows to; nullptr when it has none.
// The library ignores its write errors, so the caller checks them.
std::FILE* SheetRowFile(lxw_worksheet* sheet);

// Closes the row file of a sheet that will never be written: freeing the workbook leaves
// it open, and on Windows on disk, until the program ends.
void CloseSheetRowFile(lxw_worksheet* sheet);

// The longest link address the sheet accepts.
std::size_t SheetMaxUrlLength(const lxw_worksheet* sheet);

}  // namespace quorvane
