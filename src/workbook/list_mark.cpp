/*
 * Checks whether a file is a zip archive whose docProps/custom.xml part names the list mark
 * property. The part is read whole into memory.
 */
#include "workbook/list_mark.h"

#include <unzip.h>

#include <string>

namespace quorvane {

namespace {

// Far more than the custom properties of a list take.
constexpr int kMaxPropertiesBytes = 64 * 1024;

}  // namespace

bool CarriesListMark(const std::string& path) {
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) {
        return false;
    }
    bool marked = false;
    unz_file_info64 info{};
    // Any failing step, or a part larger than 64 KiB, leaves marked false; the argument 1 makes
    // the part name match case-sensitively.
    if (unzLocateFile(zip, "docProps/custom.xml", 1) == UNZ_OK &&
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size <= kMaxPropertiesBytes && unzOpenCurrentFile(zip) == UNZ_OK) {
        std::string text(static_cast<std::size_t>(info.uncompressed_size), '\0');
        const int read =
            text.empty() ? 0
                         : unzReadCurrentFile(zip, text.data(), static_cast<unsigned>(text.size()));
        unzCloseCurrentFile(zip);
        // A short read counts as unmarked; the test is a plain text search for name="Quorvane
        // list".
        marked = read == static_cast<int>(text.size()) &&
                 text.find(std::string("name=\"") + kListMarkProperty + "\"") != std::string::npos;
    }
    unzClose(zip);
    return marked;
}

}  // namespace quorvane
