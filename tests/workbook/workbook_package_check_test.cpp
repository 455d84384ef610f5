/*
 * Checks that CheckWorkbookPackage accepts a workbook written by XlsxWorkbook and throws a Failure
 * naming the damage for broken copies of it. Some copies have one part emptied or shortened
 * through Python's zipfile. Others have their raw bytes damaged: cut short, a byte flipped inside
 * compressed data, an entry's checksum changed in both ZIP headers, or an empty file. Every
 * damaged copy is made from the good file, so each case differs from a valid package in one way
 * only.
 */
#include "workbook/workbook_package_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "workbook/xlsx_workbook.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Rewrites one part of a package with Python's zipfile, as a writer that lost data would.
void rewritePart(const std::string& from, const std::string& to, const std::string& part,
                 const std::string& pythonExpression) {
    // Every entry is copied. For the entry named in argv[3], its data is replaced by the Python
    // expression, in which `data` holds the original bytes. Reusing each ZipInfo keeps names and
    // metadata, so the result is still a valid ZIP whose only change is that part's content.
    const std::string script =
        "import sys, zipfile\n"
        "src = zipfile.ZipFile(sys.argv[1])\n"
        "dst = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
        "for i in src.infolist():\n"
        "    data = src.read(i.filename)\n"
        "    if i.filename == sys.argv[3]:\n"
        "        data = " +
        pythonExpression +
        "\n"
        "    dst.writestr(i, data, zipfile.ZIP_DEFLATED)\n"
        "dst.close()\n";
    // The script's arguments are the source path, the destination path and the part name. Python's
    // output is printed if it fails.
    const auto result = test::RunCommand({QUORVANE_PYTHON, "-c", script, from, to, part});
    ASSERT_EQ(result.exitCode, 0) << result.out;
}

// The bytes with the checksum the table of contents and the part's own header give for `part`
// changed alike; the part keeps its length and unpacks as before, so only comparing the
// checksum of what is unpacked finds it.
std::string withWrongChecksum(std::string bytes, const std::string& part) {
    const std::string central("PK\1\2", 4);
    // The loop visits each central-directory record in turn. Searching again from at + 4 moves
    // past the signature just found.
    for (std::size_t at = bytes.find(central); at != std::string::npos;
         at = bytes.find(central, at + 4)) {
        const auto byte = [&](std::size_t i) {
            return std::size_t{static_cast<unsigned char>(bytes[i])};
        };
        // In the ZIP format a central record holds the 16-bit little-endian name length at offset
        // 28, and the name itself starts at offset 46.
        const std::size_t nameLength = byte(at + 28) | byte(at + 29) << 8;
        if (bytes.compare(at + 46, nameLength, part) == 0) {
            // The CRC-32 starts at offset 16. Flipping its lowest bit changes the checksum but
            // leaves both sizes alone.
            bytes[at + 16] ^= 0x01;
            // Offset 42 holds the 32-bit little-endian offset of the entry's local header. For
            // example, bytes 10 27 00 00 give 0x2710 = 10000. The local header stores the CRC-32
            // at its offset 14, so byte 10014 gets the same flip.
            const std::size_t local =
                byte(at + 42) | byte(at + 43) << 8 | byte(at + 44) << 16 | byte(at + 45) << 24;
            bytes[local + 14] ^= 0x01;
            return bytes;
        }
    }
    // If the part is missing, the bytes come back unchanged, so that case then also fails with
    // "not found".
    ADD_FAILURE() << part << " is not in the table of contents";
    return bytes;
}

TEST(WorkbookPackageCheck, FindsWhatTheWriterLost) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string good = dir.str() + "/good.xlsx";
    {
        // 3000 rows with distinct names (row * 7919) give the sheet part a size worth damaging.
        // The file is written by setVisible and is closed when `book` leaves the block.
        XlsxWorkbook book({good, nullptr});
        book.addWorkbook();
        for (int row = 1; row <= 3000; ++row) {
            book.setCell(row, 1, "/home/user/file-" + std::to_string(row * 7919) + ".txt");
        }
        book.setVisible(true);
    }
    // The undamaged package must pass, so every Failure below comes from its damage.
    EXPECT_NO_THROW(CheckWorkbookPackage(good));

    struct Case {
        std::string name, part, expression, message;
    };
    // Each case names the part to rewrite, the Python expression that rewrites it, and a piece of
    // the expected Failure text.
    const Case rewritten[] = {
        {"empty-types", "[Content_Types].xml", "b''", "[Content_Types].xml is empty"},
        {"cut-sheet", "xl/worksheets/sheet1.xml", "data[:len(data) // 2]", "sheet1.xml is cut"},
        {"no-workbook", "xl/workbook.xml", "data[:-12]", "xl/workbook.xml is cut"},
    };
    for (const auto& c : rewritten) {
        SCOPED_TRACE(c.name);
        const std::string bad = dir.str() + "/" + c.name + ".xlsx";
        rewritePart(good, bad, c.part, c.expression);
        try {
            CheckWorkbookPackage(bad);
            ADD_FAILURE() << "not found";
        } catch (const Failure& f) {
            EXPECT_THAT(f.what(), HasSubstr(c.message));
        }
    }

    // Removing the last 100 bytes takes away the end of the ZIP's table of contents.
    const std::string bytes = test::FileContent(good);
    std::string flipped = bytes;
    flipped[bytes.size() / 3] ^= 0x55;  // inside the packed sheet
    const std::pair<std::string, std::string> damaged[] = {
        {bytes.substr(0, bytes.size() - 100), "table of contents"},
        {flipped, "damaged"},
        {withWrongChecksum(bytes, "xl/worksheets/sheet1.xml"), "sheet1.xml is damaged"},
        {"", "too short"},
    };
    for (const auto& [content, message] : damaged) {
        SCOPED_TRACE(message);
        const std::string bad = dir.str() + "/damaged.xlsx";
        // Each case overwrites the same path, in binary, so the bytes reach the file unchanged.
        std::ofstream(bad, std::ios::binary) << content;
        try {
            CheckWorkbookPackage(bad);
            ADD_FAILURE() << "not found";
        } catch (const Failure& f) {
            EXPECT_THAT(f.what(), HasSubstr(message));
        }
    }
}

}  // namespace
}  // namespace quorvane
