#include "workbook/cell_writer_thread.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace quorvane {
namespace {

// A refusal nobody checked for is kept for the caller, once, and the cells after it are
// still written.
TEST(CellWriterThread, RefusalIsKeptAndTheRestWritten) {
    test::TempDir dir;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const std::string path = dir.str() + "/thread.xlsx";
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    ASSERT_NE(workbook, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    {
        CellWriterThread writer;
        writer.writeString(sheet, 0, 0, std::string(32768, 'a'));
        writer.writeString(sheet, 0, 1, "kept");
        // Several hand-overs, and a second refusal that the first one hides.
        for (lxw_row_t row = 1; row < 3000; ++row) {
            writer.writeNumber(sheet, row, 0, row);
        }
        writer.writeUrl(sheet, 3000, 0, "", "no address");
        writer.finish();
        EXPECT_EQ(writer.takeFailure(),
                  "Writing a cell failed: String exceeds Excel's limit of 32,767 characters.");
        EXPECT_EQ(writer.takeFailure(), "");
        EXPECT_EQ(sheet->dim_rowmax, 2999u);
        EXPECT_EQ(sheet->dim_colmax, 1u);
    }
    EXPECT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

}  // namespace
}  // namespace quorvane
