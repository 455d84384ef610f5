#include "workbook/xlsxwriter_internals.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace quorvane {
namespace {

// Each work-around reaches into the library's structures; another version may have moved
// them. When this fails, read each one against the new library and update the version.
TEST(XlsxwriterInternals, HoldForTheLibraryInUse) {
    EXPECT_TRUE(XlsxwriterIsKnownVersion())
        << "written against libxlsxwriter id " << kXlsxwriterVersionId << ", built with "
        << LXW_VERSION_ID << ", running " << lxw_version_id();

    test::TempDir dir;
    const std::string tmpdir = dir.str();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    lxw_workbook* workbook = workbook_new_opt((tmpdir + "/w.xlsx").c_str(), &options);
    ASSERT_NE(workbook, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);

    // The rows go to the row file as each row is left.
    std::FILE* rows = SheetRowFile(sheet);
    ASSERT_NE(rows, nullptr);
    const long before = std::ftell(rows);
    worksheet_write_string(sheet, 0, 0, "first", nullptr);
    worksheet_write_string(sheet, 1, 0, "second", nullptr);
    std::fflush(rows);
    EXPECT_GT(std::ftell(rows), before);

    // The documented limit of a link address.
    EXPECT_EQ(SheetMaxUrlLength(sheet), 2079u);

    // Closed once, and freeing the workbook does not close it again (a sanitizer build
    // catches a second close).
    CloseSheetRowFile(sheet);
    EXPECT_EQ(SheetRowFile(sheet), nullptr);
    lxw_workbook_free(workbook);
}

}  // namespace
}  // namespace quorvane
