#include "listing/column_listing.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "listing/file_facts.h"
#include "listing/folder_prefetch.h"
#include "listing/row_workers.h"
#include "platform/failure.h"
#include "platform/file_digest.h"
#include "platform/file_stat.h"
#include "platform/paths.h"

namespace quorvane {

namespace {

// List items whose folders may be read before the run reaches them.
constexpr std::size_t kItemsAhead = 64;

constexpr const char* kChangedWhileRead = "the file changed while it was read";

// "12.3 MB", in tenths of 2^20 bytes rounded down: a file half read never shows as whole.
std::string Megabytes(std::int64_t bytes) {
    constexpr std::int64_t kMb = 1 << 20;
    bytes = std::max<std::int64_t>(bytes, 0);
    return std::to_string(bytes / kMb) + "." + std::to_string(bytes % kMb * 10 / kMb) + " MB";
}

class ColumnRun {
  public:
    explicit ColumnRun(const ColumnListingPorts& ports) : p_(ports) {}

    ListingTotals execute() {
        workingFile_ = p_.sink.workingFile();
        if (p_.needs.digest) {
            try {
                workers_ = std::make_unique<RowWorkers>(
                    [this](FileRow& row, RowWorkers::Progress& bytesRead) {
                        readSlowFacts(row, &bytesRead);
                    },
                    0,
                    [this](const FileRow& row, std::int64_t bytesRead) {
                        showHashing(row, bytesRead);
                    });
            } catch (const std::system_error&) {
                // No thread to be had: each file is read as its row comes.
            }
        }
        const std::size_t count = p_.items.size();
        try {
            prefetch_ = std::make_unique<FolderPrefetch>(p_.needs.stat);
            for (std::size_t i = 0; i < std::min(count, kItemsAhead); ++i) {
                addToPrefetch(i);
            }
        } catch (const std::system_error&) {
            prefetch_.reset();  // no thread to be had: each folder is read when its turn comes
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (prefetch_ && i + kItemsAhead < count) {
                addToPrefetch(i + kItemsAhead);
            }
            const ListItem& item = p_.items[i];
            p_.progress.setValue(static_cast<double>(i + 1) / static_cast<double>(count) * 100.0);
            itemText_ = "Processing: " + item.path;
            p_.progress.setText(itemText_);
            if (item.folder) {
                listFolder(i, item);
            } else {
                listFile(item);
            }
        }
        if (workers_) {
            workers_->finish([this](FileRow& row) { write(row); });
            waitOver();
        }
        prefetch_.reset();
        return totals_;
    }

  private:
    void addToPrefetch(std::size_t i) {
        const ListItem& item = p_.items[i];
        // Only folders are read ahead; an empty text holds a file's place.
        prefetch_->add(item.folder ? item.path : std::string());
    }

    void omit(Omission::Kind kind, const std::string& path, const std::string& reason) {
        p_.omitted(Omission{kind, path, reason});
    }

    // Why a stat failed, asked again for the reason.
    static std::string statFailure(const std::string& path) {
        try {
            ReadFileDetails(path, false);
        } catch (const std::exception& e) {
            return e.what();
        }
        return kChangedWhileRead;
    }

    // Whether the filter takes the file by its name and path; its facts come after.
    bool takesFile(const FileRow& row, std::size_t below) const {
        const FileFilter* filter = p_.filter;
        return !filter || filter->takesFile(std::string_view(row.path).substr(below), row.name(),
                                            [&] { return IsHiddenFile(row.path, row.name()); });
    }

    void listFile(const ListItem& item) {
        const std::string& path = item.path;
        FileRow row;
        row.path = path;
        const auto separator = path.rfind(kSeparator);
        row.nameStart = separator == std::string::npos ? 0 : separator + 1;
        if (!takesFile(row, row.nameStart)) {
            return;
        }
        row.stat = StatPathOrBrokenLink(path);
        if (!row.stat.known) {
            // Gone since the command line named it, or hidden from us: no row for it.
            omit(Omission::Kind::kFacts, path, statFailure(path));
            ++totals_.filesLeftOut;
            return;
        }
        if (p_.filter && !p_.filter->takesFacts(row.stat)) {
            return;
        }
        emit(row);
    }

    void listFolder(std::size_t index, const ListItem& listItem) {
        const std::string& item = listItem.path;
        const std::string folder = item.substr(0, item.size() - 1);
        std::vector<FolderFile> files;
        bool withStat = p_.needs.stat;
        bool more = false;
        // One read ahead comes in pieces; a failure after the first piece comes after that
        // piece's rows.
        const auto read = [&]() -> bool {
            try {
                auto piece = prefetch_ ? prefetch_->take(index, item, [] {}) : std::nullopt;
                if (!piece && more) {
                    return false;  // the rest of a piecewise read went away
                }
                more = false;
                if (!piece) {
                    files = ListFolderFiles(folder, "*.*", withStat);
                    return true;
                }
                if (piece->failure) {
                    std::rethrow_exception(piece->failure);
                }
                files = std::move(piece->files);
                withStat = piece->withStat;
                more = piece->more;
                return true;
            } catch (const std::exception& e) {
                omit(Omission::Kind::kFolder, folder, e.what());
                return false;
            }
        };
        if (!read()) {
            return;
        }
        FileRow row;
        row.path = item;
        row.nameStart = item.size();
        for (;;) {
            for (FolderFile& file : files) {
                if ((!file.name.empty() && file.name.front() == '~') ||
                    (!listItem.skip.empty() && listItem.skip.contains(file.name))) {
                    continue;
                }
                row.path.resize(row.nameStart);
                row.path += file.name;
                if (row.path == workingFile_) {
                    continue;
                }
                if (!takesFile(row, listItem.below)) {
                    continue;
                }
                row.stat = withStat || file.stat.known ? file.stat : FileStat{};
                const bool limited = p_.filter && p_.filter->needsStat();
                if (p_.needs.stat && !row.stat.known) {
                    omit(Omission::Kind::kFacts, row.path, statFailure(row.path));
                    if (limited) {
                        ++totals_.filesLeftOut;
                        continue;  // whether it is wanted cannot be told
                    }
                } else if (limited && !p_.filter->takesFacts(row.stat)) {
                    continue;
                }
                emit(row);
            }
            if (!more) {
                break;
            }
            files.clear();
            if (!read()) {
                break;
            }
        }
    }

    void emit(FileRow& row) {
        if (workers_) {
            workers_->add(row, [this](FileRow& done) { write(done); });
            waitOver();
            return;
        }
        readSlowFacts(row, nullptr);
        write(row);
    }

    // The wait for a long read is over: back to what the listing is at.
    void waitOver() {
        if (hashingShown_) {
            p_.progress.setText(itemText_);
            hashingShown_ = false;
        }
    }

    // On the listing's thread, while it waits for the read of `row`: the percentage stays
    // the folders', the text tells how far the file has been read.
    void showHashing(const FileRow& row, std::int64_t bytesRead) {
        p_.progress.setText("Hashing: " + std::string(row.name()) + " (" + Megabytes(bytesRead) +
                            " of " + Megabytes(row.stat.size) + ")");
        hashingShown_ = true;
    }

    // What takes a call per file, or reading the file whole; on the workers' threads when
    // there are any, which count in `bytesRead` what they have read of the file.
    void readSlowFacts(FileRow& row, std::atomic<std::int64_t>* bytesRead) const {
        row.details.reset();
        row.detailsFailure.clear();
        row.sha256.clear();
        row.sha256Failure.clear();
        if (p_.needs.details) {
            try {
                row.details = ReadFileDetails(row.path, p_.needs.owners);
            } catch (const std::exception& e) {
                row.detailsFailure = e.what();
            }
        }
        if (p_.needs.digest) {
            try {
                FileDigest digest = Sha256OfFile(row.path, row.stat, bytesRead);
                if (digest.outcome == FileDigest::Outcome::kChanged) {
                    row.sha256Failure = kChangedWhileRead;
                }
                row.sha256 = std::move(digest.sha256);
            } catch (const std::exception& e) {
                row.sha256Failure = e.what();
            }
        }
    }

    void write(const FileRow& row) {
        // A stat that failed was named when it failed; the details fail the same way.
        const bool statFailed = p_.needs.stat && !row.stat.known;
        if (!row.detailsFailure.empty() && !statFailed) {
            omit(Omission::Kind::kFacts, row.path, row.detailsFailure);
        }
        if (!row.sha256Failure.empty()) {
            omit(Omission::Kind::kContents, row.path, row.sha256Failure);
        }
        bool cellsLeftOut = false;
        try {
            p_.sink.write(row);
        } catch (const CellsLeftOut& e) {
            omit(Omission::Kind::kCell, row.path, e.what());
            cellsLeftOut = true;
        } catch (const std::exception& e) {
            omit(Omission::Kind::kRow, row.path, e.what());
            ++totals_.filesLeftOut;
            return;
        }
        ++totals_.files;
        if (row.stat.known) {
            totals_.bytes += row.stat.size;
        }
        if (statFailed || !row.detailsFailure.empty() || !row.sha256Failure.empty() ||
            cellsLeftOut) {
            ++totals_.filesIncomplete;
        }
        if (row.stat.brokenLink && p_.brokenLink) {
            p_.brokenLink(row.path);
        }
    }

    const ColumnListingPorts& p_;
    std::unique_ptr<FolderPrefetch> prefetch_;
    ListingTotals totals_;
    std::string workingFile_;
    // What the display says of the item being listed, and whether a long read has taken
    // its place.
    std::string itemText_;
    bool hashingShown_ = false;
    // Declared after everything its threads use, so that it ends first.
    std::unique_ptr<RowWorkers> workers_;
};

}  // namespace

ListingTotals RunColumnListing(const ColumnListingPorts& ports) {
    return ColumnRun(ports).execute();
}

}  // namespace quorvane
