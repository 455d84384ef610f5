/*
 * Turns a finished SnapshotComparison into a workbook or into text. WriteComparisonSheets puts a
 * Summary on the sheet the workbook starts with, then writes one SheetTable per kind of change in
 * the kKinds order, then a Folders table in the order eachFolder gives. WriteComparisonText walks
 * the same kinds in the same order and builds CSV or JSON Lines rows in one buffer. It hands that
 * buffer to `write` whenever it reaches 64 KiB, and once more at the end.
 */
#include "snapshot/comparison_report.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "snapshot/sheet_table.h"
#include "snapshot/snapshot_comparison.h"
#include "workbook/spreadsheet.h"

namespace quorvane {

namespace {

using Kind = FileChange::Kind;
// This order decides the order of the change sheets, of the summary's counts and of the text rows;
// both writers loop over it.
constexpr Kind kKinds[] = {Kind::kAdded, Kind::kRemoved, Kind::kChanged, Kind::kMoved,
                           Kind::kNotSeen};

// These names serve as sheet titles and as the summary's labels. The "" after the switch is
// reached only for a value outside the enum.
const char* sheetName(Kind kind) {
    switch (kind) {
        case Kind::kAdded:
            return "Added";
        case Kind::kRemoved:
            return "Removed";
        case Kind::kChanged:
            return "Changed";
        case Kind::kMoved:
            return "Moved";
        case Kind::kNotSeen:
            return "Not seen";
    }
    return "";
}

// These wrappers keep the rows below short. TableCell turns empty text and absent values into
// empty cells.
TableCell text(const std::string& value) {
    return TableCell::Text(value);
}
TableCell number(std::optional<std::int64_t> value) {
    return TableCell::Number(value);
}
TableCell time(std::optional<std::int64_t> value) {
    return TableCell::Time(value);
}

void writeSummary(SnapshotComparison& comparison, Spreadsheet& sheet) {
    const SnapshotRun& o = comparison.oldRun();
    const SnapshotRun& n = comparison.newRun();
    // Passing false writes on the sheet the workbook opened with instead of adding one, so this
    // table must come straight after addWorkbook.
    SheetTable summary(sheet, "Summary", {"", "Old", "New"}, false);
    const auto both = [&](const char* label, TableCell old, TableCell now) {
        summary.add({text(label), std::move(old), std::move(now)});
    };
    both("Snapshot", text(o.file), text(n.file));
    both("Command", text(o.commandLine), text(n.commandLine));
    both("Started", time(o.started), time(n.started));
    both("Ended", time(o.ended), time(n.ended));
    both("Host", text(o.host), text(n.host));
    both("System", text(o.system), text(n.system));
    both("Version", text(o.version), text(n.version));
    both("Checksums", text(o.checksums ? "yes" : "no"), text(n.checksums ? "yes" : "no"));
    both("Files", number(o.files), number(n.files));
    both("Bytes", number(o.bytes), number(n.bytes));
    // An empty row writes no cells but still moves down a row, which leaves a blank line between
    // the run facts and the counts.
    summary.add({});
    summary.add({text("Change"), text("Files")});
    for (const Kind kind : kKinds) {
        // Each count is its own SELECT count(*) over that kind's temporary table.
        summary.add({text(sheetName(kind)), number(comparison.count(kind))});
    }
    summary.fit();
}

}  // namespace

// addWorkbook comes first because writeSummary writes on the workbook's starting sheet. The
// workbook is shown only once every sheet is written.
void WriteComparisonSheets(SnapshotComparison& comparison, Spreadsheet& sheet) {
    sheet.addWorkbook();
    writeSummary(comparison, sheet);
    const std::vector<std::string> oneSide = {"Path", "Size", "Modified", "SHA-256"};
    for (const Kind kind : kKinds) {
        // Added and Removed keep the one-sided header. Changed shows both sides of every fact,
        // Moved shows both paths, and Not seen adds the reason.
        std::vector<std::string> header = oneSide;
        if (kind == Kind::kChanged) {
            header = {"Path",         "Old size",    "New size",    "Old modified",
                      "New modified", "Old SHA-256", "New SHA-256", "Changed"};
        } else if (kind == Kind::kMoved) {
            header = {"Old path", "New path", "Size", "Modified", "SHA-256"};
        } else if (kind == Kind::kNotSeen) {
            header = {"Path", "Size", "Modified", "SHA-256", "Why"};
        }
        SheetTable writer(sheet, sheetName(kind), std::move(header));
        comparison.eachChange(kind, [&](const FileChange& c) {
            // This picks which run's size, time and checksum fill a one-sided row. Removed files
            // exist only in the old run. A Not seen file comes from the old run when its new size
            // and new time are both absent, because compare fills only the columns of the run that
            // had it. For example, an old-only file outside the new run's paths has NULL new_size
            // and new_modified, so its old facts are shown.
            const bool old =
                kind == Kind::kRemoved || (kind == Kind::kNotSeen && !c.newSize && !c.newModified);
            const auto size = number(old ? c.oldSize : c.newSize);
            const auto modified = time(old ? c.oldModified : c.newModified);
            const auto sha256 = text(old ? c.oldSha256 : c.newSha256);
            switch (kind) {
                case Kind::kChanged:
                    writer.add({text(c.path), number(c.oldSize), number(c.newSize),
                                time(c.oldModified), time(c.newModified), text(c.oldSha256),
                                text(c.newSha256), text(c.facts)});
                    break;
                case Kind::kMoved:
                    // For a move, c.path is the new path and c.oldPath the old one. Size, time and
                    // checksum come from the new side, because `old` is false here.
                    writer.add({text(c.oldPath), text(c.path), size, modified, sha256});
                    break;
                case Kind::kNotSeen:
                    writer.add({text(c.path), size, modified, sha256, text(c.facts)});
                    break;
                default:
                    writer.add({text(c.path), size, modified, sha256});
            }
        });
        // This fits the last sheet of this kind. Earlier sheets of the same kind were fitted by
        // SheetTable when they filled up.
        writer.fit();
    }
    SheetTable folders(sheet, "Folders",
                       {"Folder", "Old size", "New size", "Change of size", "Old files",
                        "New files", "Change of files"});
    comparison.eachFolder([&](const FolderChange& f) {
        // A folder present in only one run has 0 on the other side, so the change is signed. For
        // example, 500 old bytes and 0 new bytes give -500.
        folders.add({text(f.folder), number(f.oldBytes), number(f.newBytes),
                     number(f.newBytes - f.oldBytes), number(f.oldFiles), number(f.newFiles),
                     number(f.newFiles - f.oldFiles)});
    });
    folders.fit();
    // The workbook is made visible only after every table is filled.
    sheet.setVisible(true);
}

void WriteComparisonText(SnapshotComparison& comparison, TextFormat format,
                         const std::function<void(std::string_view)>& write) {
    // The field indices below refer to this array, so the order of the calls must match it.
    static const char* const kColumns[] = {
        "change",       "path",         "old_path",   "old_size",   "new_size",
        "old_modified", "new_modified", "old_sha256", "new_sha256", "facts"};
    std::string buffer;
    std::string scratch;
    const bool csv = format == TextFormat::kCsv;
    // Only CSV has a header row, ended by CRLF like every CSV row.
    if (csv) {
        for (std::size_t i = 0; i < std::size(kColumns); ++i) {
            buffer += i == 0 ? "" : ",";
            buffer += kColumns[i];
        }
        buffer += "\r\n";
    }
    // Every column but the first is preceded by a comma. In JSON each value also gets its column
    // name as its key.
    const auto field = [&](std::size_t i) {
        if (i > 0) {
            buffer += ',';
        }
        if (!csv) {
            buffer += '"';
            buffer += kColumns[i];
            buffer += "\":";
        }
    };
    // A missing value is null in JSON. In CSV it is nothing at all, which leaves an empty field
    // between two commas.
    const auto missing = [&] {
        if (!csv) {
            buffer += "null";
        }
    };
    const auto textField = [&](std::size_t i, const std::string& value) {
        field(i);
        // Empty text counts as missing, so a change with no old path gives null in JSON. Other
        // text goes through AppendTextField for the format, with `scratch` passed as working
        // space.
        value.empty() ? missing() : AppendTextField(buffer, value, format, scratch);
    };
    const auto numberField = [&](std::size_t i, std::optional<std::int64_t> value) {
        field(i);
        if (!value) {
            missing();
            return;
        }
        // Any int64 takes at most 20 characters in decimal, so 24 always fit. to_chars returns the
        // end of what it wrote.
        char digits[24];
        buffer.append(digits, std::to_chars(digits, digits + sizeof digits, *value).ptr);
    };
    const auto timeField = [&](std::size_t i, std::optional<std::int64_t> value) {
        field(i);
        if (!value) {
            missing();
            return;
        }
        const std::string iso = IsoLocalTime(*value);
        // In JSON the time is a quoted string; in CSV it is written bare.
        buffer += csv ? iso : "\"" + iso + "\"";
    };
    for (const Kind kind : kKinds) {
        comparison.eachChange(kind, [&](const FileChange& c) {
            // Each change becomes one JSON object on a line of its own.
            buffer += csv ? "" : "{";
            textField(0, ChangeName(kind));
            textField(1, c.path);
            textField(2, c.oldPath);
            numberField(3, c.oldSize);
            numberField(4, c.newSize);
            timeField(5, c.oldModified);
            timeField(6, c.newModified);
            textField(7, c.oldSha256);
            textField(8, c.newSha256);
            textField(9, c.facts);
            buffer += csv ? "\r\n" : "}\n";
            // The buffer is checked only after a whole row, so every piece passed to `write` ends
            // on a row boundary and may run a little past 65536 bytes.
            if (buffer.size() >= (1 << 16)) {
                write(buffer);
                buffer.clear();
            }
        });
    }
    // The rest is written even when empty. For example, JSON with no changes ends in one call with
    // an empty view.
    write(buffer);
}

}  // namespace quorvane
