#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quorvane {

// Reads a finished .xlsx package back and throws Failure unless it is whole: every part
// unpacks with its recorded size and checksum, the parts a workbook needs are there, and
// each XML part ends with the closing tag of its root element. The failure says what is
// wrong, not which file. The writer fills its parts
// from temporary files and does not notice when one of those could not be written.
//
// `minimumSizes`: parts that must unpack to at least that many bytes (a sheet holds at least
// its rows). With `trustLargeParts` those parts are judged by their recorded size alone and
// not unpacked, which would cost a tenth of the write; fit for a temporary folder with ample
// room, where nothing can have been cut.
struct PackageExpectations {
    std::map<std::string, std::uint64_t> minimumSizes;
    bool trustLargeParts = false;
};
void CheckWorkbookPackage(const std::string& path, const PackageExpectations& expected = {});

}  // namespace quorvane
