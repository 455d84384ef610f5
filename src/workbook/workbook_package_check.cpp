/*
 * Checks that a finished .xlsx zip package is whole, turning every problem into one Failure.
 * CheckWorkbookPackage checks the file's size, opens the zip through the Package wrapper and walks
 * its table of contents entry by entry. Each entry is tested against any expected minimum size,
 * then unpacked by checkPart unless it has a minimum and large parts are trusted. checkPart
 * streams the entry through one shared buffer and keeps the first and last bytes of XML parts for
 * checkXmlEdges. Problems are thrown as Incomplete and rewrapped at the end with a common prefix.
 */
#include "workbook/workbook_package_check.h"

#include <unzip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/failure.h"
#include "platform/paths.h"

namespace quorvane {

namespace {

// The shortest zip file: the end of its table of contents alone.
constexpr std::uintmax_t kEndRecordBytes = 22;
// Every part is unpacked through one buffer of this size, reused from part to part.
constexpr std::size_t kChunkBytes = 256 * 1024;
// Bytes kept from each end of a part to find its root element.
constexpr std::size_t kEdgeBytes = 512;
// Longer part names than a workbook has are damage.
constexpr std::size_t kMaxNameBytes = 1024;

// Checked only after the whole table of contents has been read.
const char* const kRequiredParts[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml"};

// Visible only in this file, and converted to Failure at the end of CheckWorkbookPackage, so its
// message holds just the reason.
class Incomplete : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The package, read through minizip's unzip interface.
class Package {
  public:
    // unzOpen64 gives null for a file it cannot open as a zip; the caller tests get().
    explicit Package(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
    ~Package() {
        if (zip_) {
            unzClose(zip_);
        }
    }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;
    unzFile get() const { return zip_; }

  private:
    unzFile zip_;
};

// Only parts ending in .xml or .rels get their root element checked; all others are only unpacked.
bool isXmlPart(const std::string& name) {
    const auto endsWith = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return endsWith(".xml") || endsWith(".rels");
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The document's root element closes at its very end.
// `whole`: `head` holds the entire part.
void checkXmlEdges(const std::string& name, const std::string& head, const std::string& tail,
                   bool whole) {
    // Skips each '<' followed by '?' or '!'. In "<?xml?><Types>" the '<' at 0 is skipped and the
    // root starts at 7.
    std::size_t open = 0;
    while ((open = head.find('<', open)) != std::string::npos && open + 1 < head.size() &&
           (head[open + 1] == '?' || head[open + 1] == '!')) {
        ++open;
    }
    // No element start in the kept head, or a '<' as its last byte, means no root can be read.
    if (open == std::string::npos || open + 1 >= head.size()) {
        throw Incomplete("its part " + name + " is empty or damaged");
    }
    // The root name runs up to whitespace, '>' or '/', so "<Types xmlns=...>" gives "Types".
    std::size_t stop = open + 1;
    while (stop < head.size() && !isSpace(head[stop]) && head[stop] != '>' && head[stop] != '/') {
        ++stop;
    }
    const std::string root = head.substr(open + 1, stop - open - 1);
    // Whitespace after the closing tag is allowed, so it is trimmed before comparing.
    std::string end = tail;
    while (!end.empty() && isSpace(end.back())) {
        end.pop_back();
    }
    const std::string closing = "</" + root + ">";
    const bool closed = end.size() >= closing.size() &&
                        end.compare(end.size() - closing.size(), closing.size(), closing) == 0;
    // A root without content closes itself: "<Types/>".
    const bool selfClosed = whole && end.size() >= 2 && end.compare(end.size() - 2, 2, "/>") == 0 &&
                            head.find('>', open) + 1 == end.size();
    // A self-closed root passes only when the whole part is in head and its first '>' is the last
    // byte. In "<?xml?><Types/>" that '>' is at 14, and the trimmed length is 15. An empty root
    // name also fails.
    if (root.empty() || (!closed && !selfClosed)) {
        throw Incomplete("its part " + name + " is cut short");
    }
}

// Unpacks the current part whole: its size and checksum must be the recorded ones, and an
// XML part must end with its root element's closing tag.
void checkPart(unzFile zip, const std::string& name, const unz_file_info64& info,
               std::vector<unsigned char>& out) {
    // Only stored (method 0) and deflated entries are accepted.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
        throw Incomplete("its part " + name + " is packed in an unknown way");
    }
    // Its local header must agree with the table of contents.
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        throw Incomplete("its part " + name + " is damaged");
    }
    const bool xml = isXmlPart(name);
    std::string head, tail;
    std::uint64_t produced = 0;
    for (;;) {
        // unzReadCurrentFile gives the bytes read, zero at the entry's end, or a negative minizip
        // error.
        const int n = unzReadCurrentFile(zip, out.data(), static_cast<unsigned>(out.size()));
        if (n == 0) {
            break;
        }
        if (n < 0) {
            unzCloseCurrentFile(zip);
            // Bytes that could not be read are missing; others would not inflate.
            throw Incomplete("its part " + name +
                             (n == UNZ_ERRNO ? " is cut short" : " is damaged"));
        }
        const auto count = static_cast<std::size_t>(n);
        produced += count;
        if (xml) {
            const auto* data = reinterpret_cast<const char*>(out.data());
            if (head.size() < kEdgeBytes) {
                head.append(data, std::min(count, kEdgeBytes - head.size()));
            }
            // Tail grows to twice kEdgeBytes and is then cut to its last kEdgeBytes. It ends with
            // the part's last bytes without being trimmed on every chunk.
            tail.append(data, count);
            if (tail.size() > 2 * kEdgeBytes) {
                tail.erase(0, tail.size() - kEdgeBytes);
            }
        }
    }
    // Closing compares the checksum of what was unpacked with the recorded one.
    if (unzCloseCurrentFile(zip) != UNZ_OK || produced != info.uncompressed_size) {
        throw Incomplete("its part " + name + " is damaged");
    }
    if (xml) {
        // The part is whole in head only if it produced at most kEdgeBytes. A 300-byte part, for
        // example, may be self-closed.
        checkXmlEdges(name, head, tail, produced == head.size());
    }
}

}  // namespace

void CheckWorkbookPackage(const std::string& path, const PackageExpectations& expected) {
    try {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(toFsPath(path), ec);
        if (ec) {
            throw Incomplete(ec.message());
        }
        // Fewer than 22 bytes cannot hold even the zip's end record, so minizip is not asked.
        if (size < kEndRecordBytes) {
            throw Incomplete("it is too short to be a workbook");
        }
        const Package package(path);
        unzFile zip = package.get();
        if (!zip) {
            throw Incomplete("its table of contents is missing or damaged");
        }
        std::set<std::string> names;
        bool sheet = false;
        std::vector<unsigned char> out(kChunkBytes);
        int status = unzGoToFirstFile(zip);
        for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
            unz_file_info64 info{};
            // The extra byte keeps the name terminated. A longer recorded name is refused rather
            // than read truncated.
            char name[kMaxNameBytes + 1] = {};
            if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                    UNZ_OK ||
                info.size_filename > kMaxNameBytes) {
                throw Incomplete("its table of contents is damaged");
            }
            const std::string part(name, info.size_filename);
            // A part whose recorded size is under its minimum is refused without being unpacked.
            const auto minimum = expected.minimumSizes.find(part);
            if (minimum != expected.minimumSizes.end() &&
                info.uncompressed_size < minimum->second) {
                throw Incomplete("its part " + part + " is cut short");
            }
            // With trustLargeParts false every part is unpacked.
            if (minimum == expected.minimumSizes.end() || !expected.trustLargeParts) {
                checkPart(zip, part, info, out);
            }
            names.insert(part);
            // Any part whose name begins with xl/worksheets/sheet counts as a sheet.
            sheet = sheet || part.rfind("xl/worksheets/sheet", 0) == 0;
        }
        // Any status other than the end of the list means the table of contents could not be read
        // through.
        if (status != UNZ_END_OF_LIST_OF_FILE) {
            throw Incomplete("its table of contents is damaged");
        }
        for (const char* part : kRequiredParts) {
            if (!names.count(part)) {
                throw Incomplete(std::string("its part ") + part + " is missing");
            }
        }
        if (!sheet) {
            throw Incomplete("it has no sheet");
        }
    } catch (const Incomplete& e) {
        // Only Incomplete is caught here; other exceptions pass through unchanged.
        throw Failure(errnum::kAutomation, std::string("the file is not whole: ") + e.what());
    }
}

}  // namespace quorvane
