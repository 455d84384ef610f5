#include "workbook/workbook_package_check.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/failure.h"

namespace quorvane {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kMaxCommentBytes = 0xFFFF;
constexpr std::size_t kChunkBytes = 256 * 1024;
// Bytes kept from each end of a part to find its root element.
constexpr std::size_t kEdgeBytes = 512;

const char* const kRequiredParts[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml"};

class Incomplete : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::uint32_t le16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t le32(const unsigned char* p) {
    return le16(p) | le16(p + 2) << 16;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void readAt(FILE* f, long offset, unsigned char* buffer, std::size_t size) {
    if (std::fseek(f, offset, SEEK_SET) != 0 || std::fread(buffer, 1, size, f) != size) {
        throw Incomplete("it ends too early");
    }
}

struct Entry {
    std::string name;
    std::uint32_t method = 0, crc = 0, packed = 0, size = 0, offset = 0;
};

std::vector<Entry> readDirectory(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) {
        throw Incomplete("it cannot be read");
    }
    const long fileSize = std::ftell(f);
    if (fileSize < static_cast<long>(kEndRecordBytes)) {
        throw Incomplete("it is too short to be a workbook");
    }
    const std::size_t tail = std::min<std::size_t>(static_cast<std::size_t>(fileSize),
                                                   kEndRecordBytes + kMaxCommentBytes);
    std::vector<unsigned char> end(tail);
    readAt(f, fileSize - static_cast<long>(tail), end.data(), tail);
    std::size_t at = tail - kEndRecordBytes + 1;
    do {
        --at;
    } while (at > 0 && le32(&end[at]) != kEndOfDirectory);
    if (le32(&end[at]) != kEndOfDirectory) {
        throw Incomplete("its table of contents is missing");
    }
    const std::uint32_t count = le16(&end[at + 10]);
    const std::uint32_t dirSize = le32(&end[at + 12]);
    const std::uint32_t dirOffset = le32(&end[at + 16]);
    if (static_cast<long>(dirOffset) + static_cast<long>(dirSize) > fileSize) {
        throw Incomplete("its table of contents is damaged");
    }
    std::vector<unsigned char> dir(dirSize);
    readAt(f, dirOffset, dir.data(), dirSize);
    std::vector<Entry> entries;
    std::size_t p = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (p + 46 > dir.size() || le32(&dir[p]) != kCentralHeader) {
            throw Incomplete("its table of contents is damaged");
        }
        Entry e;
        e.method = le16(&dir[p + 10]);
        e.crc = le32(&dir[p + 16]);
        e.packed = le32(&dir[p + 20]);
        e.size = le32(&dir[p + 24]);
        const std::size_t nameLen = le16(&dir[p + 28]);
        const std::size_t extra = le16(&dir[p + 30]) + le16(&dir[p + 32]);
        e.offset = le32(&dir[p + 42]);
        if (p + 46 + nameLen > dir.size()) {
            throw Incomplete("its table of contents is damaged");
        }
        e.name.assign(reinterpret_cast<const char*>(&dir[p + 46]), nameLen);
        entries.push_back(std::move(e));
        p += 46 + nameLen + extra;
    }
    return entries;
}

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
    std::size_t open = 0;
    while ((open = head.find('<', open)) != std::string::npos && open + 1 < head.size() &&
           (head[open + 1] == '?' || head[open + 1] == '!')) {
        ++open;
    }
    if (open == std::string::npos || open + 1 >= head.size()) {
        throw Incomplete("its part " + name + " is empty or damaged");
    }
    std::size_t stop = open + 1;
    while (stop < head.size() && !isSpace(head[stop]) && head[stop] != '>' && head[stop] != '/') {
        ++stop;
    }
    const std::string root = head.substr(open + 1, stop - open - 1);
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
    if (root.empty() || (!closed && !selfClosed)) {
        throw Incomplete("its part " + name + " is cut short");
    }
}

void checkEntry(FILE* f, const Entry& e, std::vector<unsigned char>& in,
                std::vector<unsigned char>& out) {
    unsigned char local[30];
    readAt(f, static_cast<long>(e.offset), local, sizeof local);
    if (le32(local) != kLocalHeader) {
        throw Incomplete("its part " + e.name + " is missing");
    }
    long at = static_cast<long>(e.offset) + 30 + static_cast<long>(le16(local + 26)) +
              static_cast<long>(le16(local + 28));
    if (e.method != 0 && e.method != Z_DEFLATED) {
        throw Incomplete("its part " + e.name + " is packed in an unknown way");
    }
    struct Inflater {
        z_stream z{};
        bool started = false;
        ~Inflater() {
            if (started) {
                inflateEnd(&z);
            }
        }
    } inflater;
    z_stream& z = inflater.z;
    if (e.method == Z_DEFLATED) {
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            throw Incomplete("it cannot be unpacked");
        }
        inflater.started = true;
    }
    const bool xml = isXmlPart(e.name);
    std::string head, tail;
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    const auto take = [&](const unsigned char* data, std::size_t n) {
        crc = crc32(crc, data, static_cast<uInt>(n));
        produced += n;
        if (xml) {
            if (head.size() < kEdgeBytes) {
                head.append(reinterpret_cast<const char*>(data),
                            std::min(n, kEdgeBytes - head.size()));
            }
            tail.append(reinterpret_cast<const char*>(data), n);
            if (tail.size() > 2 * kEdgeBytes) {
                tail.erase(0, tail.size() - kEdgeBytes);
            }
        }
    };
    std::uint32_t left = e.packed;
    if (std::fseek(f, at, SEEK_SET) != 0) {
        throw Incomplete("its part " + e.name + " is cut short");
    }
    int status = Z_OK;
    while (left > 0 || (e.method == Z_DEFLATED && status != Z_STREAM_END)) {
        const std::size_t want = std::min<std::size_t>(left, in.size());
        if (want > 0 && std::fread(in.data(), 1, want, f) != want) {
            throw Incomplete("its part " + e.name + " is cut short");
        }
        left -= static_cast<std::uint32_t>(want);
        if (e.method == 0) {
            take(in.data(), want);
            continue;
        }
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(want);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                throw Incomplete("its part " + e.name + " is damaged");
            }
            take(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0 && status != Z_STREAM_END);
        if (want == 0 && status != Z_STREAM_END) {
            throw Incomplete("its part " + e.name + " is cut short");
        }
    }
    if (produced != e.size || crc != e.crc) {
        throw Incomplete("its part " + e.name + " is damaged");
    }
    if (xml) {
        checkXmlEdges(e.name, head, tail, produced == head.size());
    }
}

}  // namespace

void CheckWorkbookPackage(const std::string& path, const PackageExpectations& expected) {
    try {
        const File f(std::fopen(path.c_str(), "rb"));
        if (!f) {
            throw Incomplete(std::strerror(errno));
        }
        const auto entries = readDirectory(f.get());
        std::set<std::string> names;
        bool sheet = false;
        std::vector<unsigned char> in(kChunkBytes), out(kChunkBytes);
        for (const Entry& e : entries) {
            const auto minimum = expected.minimumSizes.find(e.name);
            if (minimum != expected.minimumSizes.end() && e.size < minimum->second) {
                throw Incomplete("its part " + e.name + " is cut short");
            }
            if (minimum == expected.minimumSizes.end() || !expected.trustLargeParts) {
                checkEntry(f.get(), e, in, out);
            }
            names.insert(e.name);
            sheet = sheet || e.name.rfind("xl/worksheets/sheet", 0) == 0;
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
        throw Failure(errnum::kAutomation, std::string("the file is not whole: ") + e.what());
    }
}

}  // namespace quorvane
