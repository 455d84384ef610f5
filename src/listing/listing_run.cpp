#include "listing/listing_run.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "listing/file_facts.h"
#include "listing/folder_prefetch.h"
#include "listing/row_writer.h"
#include "platform/failure.h"
#include "platform/file_stat.h"
#include "platform/paths.h"
#include "workbook/xlsx_workbook.h"

namespace quorvane {

namespace {

constexpr const char* kColumns[] = {"A:A", "B:B", "C:C", "D:D"};
// List items whose folders may be read before the run reaches them: enough that a slow
// folder does not leave the readers idle; what they hold is bounded by the prefetch.
constexpr int kItemsAhead = 1024;

class Run {
  public:
    explicit Run(ListingRunPorts ports) : p_(ports), trap_(ports.reporter, kListingRunLocation) {
        // One fault can fail every row; it is reported once, with its count at the end.
        trap_.reportRepeatsOnce();
    }

    void execute() {
        if (p_.list.count() == 0) {
            p_.dialogs.messageBox("No folders added.", mb::kOkOnly, "");
            return;
        }
        hourglass(104);
        trap_.run(110, [&] { app_ = p_.factory.createSpreadsheet(kSpreadsheetClass); });
        trap_.run(112, [&] { Require(app_.get()).addWorkbook(); });
        workingFile_ = app_ ? app_->workingFile() : std::string();
        trap_.run(114, [&] { sheetRows_ = Require(app_.get()).sheetRowCount(); });
        hourglass(116);
        const int last = p_.list.count();
        readAhead(last);
        for (int j = 1; j <= last; ++j) {
            listItem(j);
        }
        prefetch_.reset();
        autoFitAll(260);
        const bool shown = trap_.run(268, [&] { Require(app_.get()).setVisible(true); });
        trap_.run(270, [&] { p_.pointer.setPointer(pointer::kDefault); });
        trap_.run(272, [&] { p_.progress.setValue(0); });
        if (p_.ended) {
            p_.ended();
        }
        trap_.run(274, [&] { p_.progress.setText("Progress Bar"); });
        if (shown || !p_.doneNeedsWorkbook) {
            trap_.run(280, [&] { p_.dialogs.messageBox("Done.", mb::kOkOnly, ""); });
        }
        for (const auto& repeat : trap_.repeats()) {
            p_.reporter.reportRepeats(repeat.description, repeat.line, repeat.more);
        }
        app_.reset();
    }

  private:
    void hourglass(int line) {
        trap_.run(line, [&] { p_.pointer.setPointer(pointer::kHourglass); });
    }

    void autoFitAll(int firstLine) {
        for (int i = 0; i < 4; ++i) {
            trap_.run(firstLine + 2 * i, [&] { Require(app_.get()).autoFitColumn(kColumns[i]); });
        }
    }

    // The folders are read on another thread while the rows are written. Each item's text
    // is read again when its turn comes, and a changed one is listed then.
    void readAhead(int last) {
        last_ = last;
        try {
            prefetch_ = std::make_unique<FolderPrefetch>(sizesWanted());
        } catch (...) {
            return;  // no thread to be had: each folder is read when its turn comes
        }
        for (int j = 1; j <= std::min(last, kItemsAhead); ++j) {
            addToPrefetch(j);
        }
    }

    void addToPrefetch(int j) {
        std::string text;
        try {
            text = p_.list.itemText(j);
        } catch (...) {
            // Not read ahead: its own read reports the failure.
        }
        prefetch_->add(std::move(text));
    }

    // Waiting for the reader, the window goes on handling its events.
    void keepWindowAlive() {
        try {
            p_.events.processEvents();
        } catch (...) {
            // The next yield of the run reports what keeps failing.
        }
    }

    void listItem(int j) {
        if (prefetch_ && j + kItemsAhead <= last_) {
            addToPrefetch(j + kItemsAhead);
        }
        hourglass(120);
        trap_.run(122,
                  [&] { p_.progress.setValue(static_cast<double>(j) / p_.list.count() * 100.0); });
        std::string itemPath;
        if (!trap_.run(124, [&] { itemPath = p_.list.itemText(j); })) {
            return;  // without its text the item has nothing to list
        }
        trap_.run(126, [&] { p_.progress.setText("Processing: " + itemPath); });
        trap_.run(130, [&] { p_.events.processEvents(); });
        // A folder read ahead is one: no need to ask the system again, which on a share
        // would cost a request per folder while the run waits.
        std::optional<FolderPrefetch::Listing> ahead;
        if (prefetch_ && !itemPath.empty() && itemPath.back() == kSeparator) {
            ahead = prefetch_->take(static_cast<std::size_t>(j - 1), itemPath,
                                    [this] { keepWindowAlive(); });
        }
        if (!ahead && !IsFolder(itemPath)) {
            trap_.run(134, [&] { p_.events.processEvents(); });
            hourglass(136);
            // An item gone since it was added is no file to write a row for; a link that
            // leads nowhere is there all the same.
            if (IsMissing(itemPath) && !StatPathOrBrokenLink(itemPath).brokenLink) {
                trap_.run(132, [&] {
                    throw NamingPath(Failure(errnum::kFileNotFound, "File not found"), itemPath);
                });
                return;
            }
            writeRow(itemPath, RowOrigin::ListItem);
            return;
        }
        std::string folderPath = itemPath;
        folderPath.pop_back();
        std::vector<FolderFile> files;
        bool withStat = sizesWanted();
        if (prefetch_) {
            prefetch_->wantStats(withStat);
        }
        bool more = false;
        // A folder whose listing fails gets no rows. One read ahead comes in pieces; a failure
        // after the first piece is reported after that piece's rows.
        const auto read = [&] {
            return trap_.run(186, [&] {
                try {
                    auto piece = ahead ? std::exchange(ahead, std::nullopt)
                                 : prefetch_
                                     ? prefetch_->take(static_cast<std::size_t>(j - 1), itemPath,
                                                       [this] { keepWindowAlive(); })
                                     : std::nullopt;
                    if (!piece && more) {
                        more = false;  // the rest of a piecewise read went away: no second read
                        return;
                    }
                    more = false;
                    if (!piece) {
                        files = ListFolderFiles(folderPath, "*.*", withStat);
                        return;
                    }
                    if (piece->failure) {
                        std::rethrow_exception(piece->failure);
                    }
                    files = std::move(piece->files);
                    withStat = piece->withStat;
                    more = piece->more;
                } catch (const Failure& failure) {
                    throw NamingPath(failure, folderPath);
                }
            });
        };
        if (!read()) {
            return;
        }
        std::string filePath = folderPath + kSeparator;
        const std::size_t folderLength = filePath.size();
        for (;;) {
            for (const FolderFile& file : files) {
                trap_.run(190, [&] { p_.events.processEvents(); });
                hourglass(192);
                if (!file.name.empty() && file.name.front() == '~') {
                    continue;
                }
                filePath.resize(folderLength);
                filePath += file.name;
                if (filePath == workingFile_) {
                    continue;
                }
                writeRow(filePath, RowOrigin::FolderFile,
                         withStat || file.stat.known ? &file.stat : nullptr);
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

    // Whether the layout that will most likely be written shows sizes and times, so the
    // folder read takes them along. Only a hint: the row writer reads the layout itself, and
    // a row without them stats its file.
    bool sizesWanted() {
        try {
            return SelectedLayout(p_.layout) == layout::kDetails;
        } catch (...) {
            return true;
        }
    }

    void writeRow(const std::string& filePath, RowOrigin origin, const FileStat* known = nullptr) {
        makeRoom();
        // The layout is read once per row, by the row writer under the trap: a read outside
        // it could fail unreported and end the run.
        const int written =
            WriteRow(app_.get(), p_.layout, trap_, filePath, rowCounter_ + 1, origin, known);
        ++rowCounter_;
        if (written == layout::kLink) {
            ++linksOnSheet_;
        }
    }

    // A full sheet gives way to a new one before the next row, so no row is lost. A sheet
    // that holds all the links it can is full too.
    void makeRoom() {
        if (rowCounter_ < sheetRows_ && linksOnSheet_ < kMaxHyperlinksPerSheet) {
            return;
        }
        autoFitAll(246);
        rowCounter_ = 0;
        linksOnSheet_ = 0;
        trap_.run(256, [&] { Require(app_.get()).addSheet(); });
    }

    ListingRunPorts p_;
    ErrorTrap trap_;
    std::unique_ptr<Spreadsheet> app_;
    std::unique_ptr<FolderPrefetch> prefetch_;
    std::string workingFile_;
    int last_ = 0;
    std::int32_t sheetRows_ = kXlsxRowCount;
    std::int32_t rowCounter_ = 0;
    std::int32_t linksOnSheet_ = 0;
};

}  // namespace

void RunListing(ListingRunPorts ports) {
    Run(ports).execute();
}

}  // namespace quorvane
