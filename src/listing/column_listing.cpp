#include "listing/column_listing.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "folders/subfolder_walker.h"
#include "listing/file_facts.h"
#include "listing/folder_prefetch.h"
#include "listing/row_workers.h"
#include "platform/failure.h"
#include "platform/file_digest.h"
#include "platform/file_stat.h"
#include "platform/paths.h"

namespace quorvane {

namespace {

// List items whose folders may be read before the run reaches them, and folders of a walk.
constexpr std::size_t kItemsAhead = 64;
constexpr std::size_t kFoldersAhead = 1024;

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
        itemIndex_.assign(count, kNotAhead);
        try {
            prefetch_ = std::make_unique<FolderPrefetch>(folderFacts(p_.needs.stat));
        } catch (const std::system_error&) {
            prefetch_.reset();  // no thread to be had: each folder is read when its turn comes
        }
        for (std::size_t i = 0; i < count; ++i) {
            addAhead(i);
            const ListItem& item = p_.items[i];
            // A walk moves the bar itself, folder by folder.
            showProgress(walks(item) ? i : i + 1, 0.0);
            if (item.folder) {
                listTree(i, item);
            } else {
                listFile(item);
            }
        }
        writeRowsHandedOver();
        prefetch_.reset();
        return totals_;
    }

  private:
    static constexpr std::size_t kNotAhead = static_cast<std::size_t>(-1);

    bool walks(const ListItem& item) const { return p_.walk && item.folder && item.subfolders; }

    // Items are read ahead in the order they are listed; the folders a walk finds come right
    // after its own item, so no item after one that walks is added before that walk is over.
    void addAhead(std::size_t i) {
        while (prefetch_ && nextToAdd_ < p_.items.size() && nextToAdd_ < i + kItemsAhead &&
               (!lastWalk_ || *lastWalk_ < i)) {
            const ListItem& item = p_.items[nextToAdd_];
            itemIndex_[nextToAdd_] = prefetch_->added();
            // Only folders are read ahead; an empty text holds a file's place.
            prefetch_->add(item.folder ? item.path : std::string(), item.folder && p_.walk);
            if (walks(item)) {
                lastWalk_ = nextToAdd_;
            }
            ++nextToAdd_;
        }
    }

    void omit(Omission::Kind kind, const std::string& path, const std::string& reason) {
        p_.omitted(Omission{kind, path, reason});
    }

    // The same from the listing itself, after the rows before it: what is told comes in the
    // order of the rows, whichever thread finishes first.
    void omitInTurn(Omission::Kind kind, const std::string& path, const std::string& reason) {
        writeRowsHandedOver();
        omit(kind, path, reason);
    }

    // Waits for the rows on the workers' threads and writes them.
    void writeRowsHandedOver() {
        if (workers_) {
            workers_->finish([this](FileRow& row) { write(row); });
            waitOver();
        }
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
        ++totals_.itemsRead;
        const std::string& path = item.path;
        FileRow row;
        row.path = path;
        const auto separator = path.rfind(kSeparator);
        row.nameStart = separator == std::string::npos ? 0 : separator + 1;
        if (p_.walk && item.inFolder &&
            (p_.walk->walked.contains(*item.inFolder) ||
             !given_[*item.inFolder].insert(path.substr(row.nameStart)).second)) {
            return;  // listed already, by its folder or by itself
        }
        if (!takesFile(row, row.nameStart)) {
            return;
        }
        row.stat = StatPathOrBrokenLink(path);
        if (!row.stat.known) {
            // Gone since the command line named it, or hidden from us: no row for it.
            omitInTurn(Omission::Kind::kFacts, path, statFailure(path));
            ++totals_.filesLeftOut;
            return;
        }
        if (p_.filter && !p_.filter->takesFacts(row.stat)) {
            return;
        }
        emit(row);
    }

    // A folder the listing goes through, and the index it was read ahead under.
    struct Turn {
        std::string path;
        std::size_t index = kNotAhead;
    };

    // Lists the item's folder and, for a walk, every folder below it, breadth first in the
    // order the folders are read; each folder's subfolders are read ahead before its rows
    // are written.
    void listTree(std::size_t i, const ListItem& top) {
        std::deque<Turn> turns;
        turns.push_back({top.path, itemIndex_[i]});
        turnsAhead_ = itemIndex_[i] != kNotAhead ? 1 : 0;
        // The share of the walk done is that of the folders found so far: it grows as
        // more are found, and the display keeps the largest.
        std::size_t found = 1;
        for (std::size_t listed = 0; !turns.empty(); ++listed) {
            Turn turn = std::move(turns.front());
            turns.pop_front();
            turnsAhead_ -= turnsAhead_ > 0 ? 1 : 0;
            readAhead(turns);
            const std::size_t before = turns.size();
            listFolder(turn, top, turns);
            found += turns.size() - before;
            showProgress(i, static_cast<double>(listed + 1) / static_cast<double>(found));
        }
        showProgress(i + 1, 0.0);
    }

    // Of the items, `done` and a share of the next, as a percentage that never goes back.
    void showProgress(std::size_t done, double share) {
        const double value = (static_cast<double>(done) + share) /
                             static_cast<double>(std::max<std::size_t>(p_.items.size(), 1)) * 100.0;
        if (value > shown_ || !progressShown_) {
            shown_ = std::max(value, shown_);
            progressShown_ = true;
            p_.progress.setValue(shown_);
        }
    }

    // The folders of `folder` that the walk goes into, queued and read ahead in their order.
    void queueSubfolders(const std::string& folder, const ListItem& top,
                         std::vector<SubFolder>& found, std::deque<Turn>& turns) {
        FolderWalk& walk = *p_.walk;
        for (SubFolder& sub : found) {
            if (!IsWalkableName(sub.name, walk.pathLimit, walk.skipUnrepresentableNames) ||
                !DescendsInto(sub.attributes)) {
                continue;
            }
            std::string path = folder + sub.name;
            if (sub.link && (!walk.lineage ||
                             !FollowsLinkTo(walk.lineage(path), walk.listed, walk.aroundListed))) {
                continue;
            }
            if (walk.takesFolder &&
                !walk.takesFolder(std::string_view(path).substr(std::min(top.below, path.size())),
                                  sub.name, sub.attributes)) {
                continue;
            }
            path += kSeparator;
            if (path.size() >= walk.pathLimit) {
                path.pop_back();
                omitInTurn(Omission::Kind::kFolder, path, "File name too long");
                continue;
            }
            turns.push_back({std::move(path), kNotAhead});
        }
        readAhead(turns);
    }

    // Hands the first folders of the walk still to come to the prefetch, in their order: a
    // wide level is not held twice over, once here and once there.
    void readAhead(std::deque<Turn>& turns) {
        while (prefetch_ && turnsAhead_ < turns.size() && turnsAhead_ < kFoldersAhead) {
            Turn& turn = turns[turnsAhead_++];
            turn.index = prefetch_->added();
            prefetch_->add(turn.path, true);
        }
    }

    void listFolder(const Turn& turn, const ListItem& top, std::deque<Turn>& turns) {
        const std::string& item = turn.path;
        const std::string folder = item.substr(0, item.size() - 1);
        itemText_ = "Processing: " + item;
        p_.progress.setText(itemText_);
        std::vector<FolderFile> files;
        std::optional<FolderIdentity> identity;
        std::vector<SubFolder> found;
        bool withStat = p_.needs.stat;
        bool more = false;
        bool failed = false;
        // One read ahead comes in pieces; a failure after the first piece comes after that
        // piece's rows.
        const auto read = [&]() -> bool {
            try {
                auto piece = turn.index != kNotAhead && prefetch_
                                 ? prefetch_->take(turn.index, item, [] {})
                                 : std::nullopt;
                if (!piece && more) {
                    return false;  // the rest of a piecewise read went away
                }
                more = false;
                if (!piece) {
                    FolderExtras extras;
                    files = ListFolderFiles(folder, "*.*", folderFacts(withStat),
                                            p_.walk ? &extras : nullptr);
                    identity = extras.identity;
                    found = std::move(extras.folders);
                    return true;
                }
                identity = piece->identity;
                found = std::move(piece->folders);
                files = std::move(piece->files);
                withStat = piece->withStat;
                more = piece->more;
                if (piece->failure) {
                    failed = true;
                    std::rethrow_exception(piece->failure);
                }
                return true;
            } catch (const std::exception& e) {
                omitInTurn(Omission::Kind::kFolder, folder, e.what());
                return false;
            }
        };
        const bool readAtAll = read();
        if (!readAtAll && !failed) {
            return;
        }
        if (item == top.path) {
            ++totals_.itemsRead;
        }
        static const std::set<std::string> kNone;
        const std::set<std::string>* skip = item == top.path ? &top.skip : &kNone;
        if (p_.walk && identity) {
            // A folder reached again, through a link, a mount or another item, is listed only
            // the first time.
            if (!p_.walk->walked.insert(*identity).second) {
                return;
            }
            if (p_.walk->reached) {
                p_.walk->reached(*identity);
            }
            if (const auto given = given_.find(*identity); given != given_.end()) {
                skip = &given->second;
            }
        }
        FileRow row;
        row.path = item;
        row.nameStart = item.size();
        bool reading = readAtAll;
        bool queued = false;
        while (reading) {
            if (!more && walks(top)) {
                queueSubfolders(item, top, found, turns);
                queued = true;
            }
            for (FolderFile& file : files) {
                if ((!file.name.empty() && file.name.front() == '~') ||
                    (!skip->empty() && skip->contains(file.name))) {
                    continue;
                }
                row.path.resize(row.nameStart);
                row.path += file.name;
                if (row.path == workingFile_) {
                    continue;
                }
                if (!takesFile(row, top.below)) {
                    continue;
                }
                row.stat = withStat || file.stat.known ? file.stat : FileStat{};
                if (file.details) {
                    row.details = std::move(*file.details);
                } else {
                    row.details.reset();
                }
                const bool limited = p_.filter && p_.filter->needsStat();
                if (p_.needs.stat && !row.stat.known) {
                    omitInTurn(Omission::Kind::kFacts, row.path, statFailure(row.path));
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
            reading = read();
        }
        if (!queued && walks(top)) {
            queueSubfolders(item, top, found, turns);  // those found before a failure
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

    // What a folder's read gives with each file: the details too when they are wanted, from
    // the call that gives the stat.
    FolderFileFacts folderFacts(bool withStat) const {
        return {withStat, p_.needs.details, p_.needs.owners};
    }

    // What takes a call per file, or reading the file whole; on the workers' threads when
    // there are any, which count in `bytesRead` what they have read of the file.
    void readSlowFacts(FileRow& row, std::atomic<std::int64_t>* bytesRead) const {
        // Details its folder's read gave are kept; the others are read by path.
        row.detailsFailure.clear();
        row.sha256.clear();
        row.sha256Failure.clear();
        if (p_.needs.details && !row.details) {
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
    // The index each item was read ahead under, the next item to add, and the last item
    // added that walks.
    std::vector<std::size_t> itemIndex_;
    std::size_t nextToAdd_ = 0;
    std::optional<std::size_t> lastWalk_;
    // The folders at the front of the walk's queue that were handed to the prefetch.
    std::size_t turnsAhead_ = 0;
    // Files given by themselves, by the folder that holds them.
    std::map<FolderIdentity, std::set<std::string>> given_;
    ListingTotals totals_;
    std::string workingFile_;
    // What the display says of the item being listed, and whether a long read has taken
    // its place.
    std::string itemText_;
    bool hashingShown_ = false;
    double shown_ = 0;
    bool progressShown_ = false;
    // Declared after everything its threads use, so that it ends first.
    std::unique_ptr<RowWorkers> workers_;
};

}  // namespace

ListingTotals RunColumnListing(const ColumnListingPorts& ports) {
    return ColumnRun(ports).execute();
}

}  // namespace quorvane
