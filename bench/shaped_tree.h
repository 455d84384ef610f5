#pragma once

// A tree with the shape of a system folder such as /usr rather than the flat trees of
// makeFileTree: folders at uneven depths, a few files in most of them and hundreds in a few,
// and symbolic links among the files. The same seed makes the same tree.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"

namespace quorvane::bench {

struct TreeShape {
    int folders = 2500;
    int files = 20000;
    int maxDepth = 8;
    // Share of all entries (files, folders and links) that are symbolic links, in percent.
    double linkPercent = 7;
    std::uint64_t seed = 20261213;
};

struct TreeCounts {
    int folders = 0;  // below the top, the top not counted
    int files = 0;
    int links = 0;
    int linksOutside = 0;
    int deepest = 0;
    int mostFilesInAFolder = 0;
    int foldersWithoutFiles = 0;
};

// splitmix64: the same numbers on every compiler, unlike the standard distributions.
class SeededNumbers {
  public:
    explicit SeededNumbers(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // In [0, 1).
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(unit() * n); }

  private:
    std::uint64_t state_;
};

namespace shaped_detail {

struct Folder {
    std::string relative;  // below the top, "" for the top
    int depth = 0;
    std::vector<std::string> files;
};

inline std::string word(SeededNumbers& numbers) {
    static const char* const kParts[] = {"lib",  "gir",  "share", "doc",  "x86",  "py",   "core",
                                         "gtk",  "perl", "net",   "util", "font", "icon", "mod",
                                         "conf", "base", "data",  "kit",  "ssl",  "std"};
    std::string w;
    const std::size_t parts = 1 + numbers.below(3);
    for (std::size_t i = 0; i < parts; ++i) {
        if (i) {
            w += "-_."[numbers.below(3)];
        }
        w += kParts[numbers.below(std::size(kParts))];
    }
    return w;
}

inline std::string extension(SeededNumbers& numbers) {
    static const char* const kExtensions[] = {"",    ".so",  ".h",   ".py",  ".gz",   ".pm",
                                              ".mo", ".png", ".svg", ".txt", ".so.6", ".conf"};
    return kExtensions[numbers.below(std::size(kExtensions))];
}

inline std::string upTo(int depth) {
    std::string up;
    for (int i = 0; i < depth; ++i) {
        up += "../";
    }
    return up;
}

inline void link(const std::string& target, const std::string& at) {
    if (symlink(target.c_str(), at.c_str()) != 0) {
        throw std::runtime_error("cannot make the link " + at);
    }
}

}  // namespace shaped_detail

// Makes the tree in `top` (which must exist) and the few folders its outside links lead to
// in `outside` (made here; "" for links that stay inside). Sizes are set without writing
// (sparse files), times spread over ten years.
inline TreeCounts makeShapedTree(const std::string& top, const std::string& outside,
                                 const TreeShape& shape) {
    using shaped_detail::Folder;
    SeededNumbers numbers(shape.seed);
    TreeCounts counts;

    // Folders: each below one picked at random among those not yet at the deepest level,
    // which puts most of them several levels down, as in system trees.
    std::vector<Folder> folders(1);
    std::vector<std::size_t> parents = {0};
    char serial[16];
    for (int i = 0; i < shape.folders; ++i) {
        const std::size_t parentIndex = parents[numbers.below(parents.size())];
        Folder folder;
        std::snprintf(serial, sizeof serial, "%d", i);
        const Folder& parent = folders[parentIndex];
        folder.relative = (parent.relative.empty() ? "" : parent.relative + "/") +
                          shaped_detail::word(numbers) + serial;
        folder.depth = parent.depth + 1;
        makeFolder(top + "/" + folder.relative);
        if (folder.depth < shape.maxDepth) {
            parents.push_back(folders.size());
        }
        counts.deepest = std::max(counts.deepest, folder.depth);
        folders.push_back(std::move(folder));
    }
    counts.folders = shape.folders;

    // Files: each folder gets a weight from a heavy-tailed (Pareto) draw, one in nine none,
    // and every file goes to a folder picked by weight.
    std::vector<double> cumulative;
    double total = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const double u = numbers.unit();
        total += numbers.below(9) == 0 ? 0 : std::min(1.0 / std::pow(1 - u, 1 / 0.9), 300.0);
        cumulative.push_back(total);
    }
    const std::string zeros(4096, '\0');
    const std::int64_t tenYears = 10ll * 365 * 86400;
    const std::int64_t newest = 1767225600;  // 2026-01-01
    for (int i = 0; i < shape.files; ++i) {
        const double pick = numbers.unit() * total;
        const std::size_t index = static_cast<std::size_t>(
            std::upper_bound(cumulative.begin(), cumulative.end(), pick) - cumulative.begin());
        Folder& folder = folders[std::min(index, folders.size() - 1)];
        std::snprintf(serial, sizeof serial, "%d", i);
        const std::string name =
            shaped_detail::word(numbers) + serial + shaped_detail::extension(numbers);
        const std::string path =
            top + "/" + (folder.relative.empty() ? "" : folder.relative + "/") + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // Most files a few KiB, some up to a few MiB.
        const auto size = static_cast<off_t>(std::pow(2.0, numbers.unit() * 22) - 1);
        if (fd < 0 || ftruncate(fd, size) != 0) {
            throw std::runtime_error("cannot make " + path);
        }
        const std::int64_t when = newest - static_cast<std::int64_t>(numbers.unit() * tenYears);
        const timespec times[2] = {{when, 0}, {when, static_cast<long>(numbers.below(1000000000))}};
        futimens(fd, times);
        close(fd);
        folder.files.push_back(name);
    }
    counts.files = shape.files;
    for (const Folder& f : folders) {
        counts.mostFilesInAFolder =
            std::max(counts.mostFilesInAFolder, static_cast<int>(f.files.size()));
        counts.foldersWithoutFiles += f.files.empty();
    }

    // A few folders outside for links to lead to.
    const int outsideFolders = outside.empty() ? 0 : 8;
    if (outsideFolders) {
        makeFolder(outside);
        makeFileTree(outside, outsideFolders, 10);
    }

    // Links: most to a file beside them (libfoo.so -> libfoo.so.6), some to a file or a
    // folder elsewhere in the tree, some outside it, and a few to nothing.
    const double share = shape.linkPercent / 100;
    const int links = static_cast<int>(
        std::lround(share * (shape.files + shape.folders) / (1 - std::min(share, 0.9))));
    for (int i = 0; i < links; ++i) {
        std::size_t index = numbers.below(folders.size());
        for (int tries = 0; folders[index].files.empty() && tries < 100; ++tries) {
            index = numbers.below(folders.size());
        }
        const Folder& from = folders[index];
        std::snprintf(serial, sizeof serial, "%d", i);
        const std::string at = top + "/" + (from.relative.empty() ? "" : from.relative + "/") +
                               shaped_detail::word(numbers) + "-link" + serial;
        const double kind = numbers.unit();
        std::string target;
        if (kind < 0.80 && !from.files.empty()) {
            target = from.files[numbers.below(from.files.size())];
        } else if (kind < 0.95 || outside.empty()) {
            const Folder& to = folders[numbers.below(folders.size())];
            const std::string up = shaped_detail::upTo(from.depth);
            if (kind < 0.90 && !to.files.empty()) {
                target = up + (to.relative.empty() ? "" : to.relative + "/") +
                         to.files[numbers.below(to.files.size())];
            } else {
                target = up + (to.relative.empty() ? "." : to.relative);
            }
        } else if (kind < 0.98) {
            char name[32];
            const int n = static_cast<int>(numbers.below(outsideFolders * 10));
            std::snprintf(name, sizeof name, "/d%04d/f%07d.txt", n / 10, n);
            target = outside + name;
            ++counts.linksOutside;
        } else if (kind < 0.99) {
            char name[16];
            std::snprintf(name, sizeof name, "/d%04d", static_cast<int>(numbers.below(8)));
            target = outside + name;
            ++counts.linksOutside;
        } else {
            target = "missing" + std::string(serial);
        }
        shaped_detail::link(target, at);
    }
    counts.links = links;
    return counts;
}

inline void printTreeCounts(const TreeCounts& c) {
    std::printf(
        "%d files, %d folders, %d links (%d outside the tree), deepest %d levels, "
        "%d files in the fullest folder, %d folders without files\n",
        c.files, c.folders, c.links, c.linksOutside, c.deepest, c.mostFilesInAFolder,
        c.foldersWithoutFiles);
}

}  // namespace quorvane::bench
