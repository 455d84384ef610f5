/*
 * Turns an omission's kind into words: a short phrase for the report sheet's "What failed" column,
 * or a whole line naming the path and the reason for standard error.
 */
#include "listing/run_report.h"

namespace quorvane {

std::string_view OmissionWhat(Omission::Kind kind) {
    switch (kind) {
        case Omission::Kind::kFolder:
            return "reading the folder";
        case Omission::Kind::kFacts:
            return "reading the file's facts";
        case Omission::Kind::kContents:
            return "reading the file's contents";
        case Omission::Kind::kRow:
            return "writing the file's row";
        case Omission::Kind::kCell:
            return "writing a cell of the file's row";
    }
    // Reached only for a value outside the five kinds; it gives an empty phrase.
    return {};
}

std::string OmissionMessage(const Omission& omission) {
    std::string text;
    switch (omission.kind) {
        case Omission::Kind::kFolder:
            text = "cannot read folder ";
            break;
        case Omission::Kind::kFacts:
            text = "cannot read the facts of ";
            break;
        case Omission::Kind::kContents:
            text = "cannot read the contents of ";
            break;
        case Omission::Kind::kRow:
            text = "cannot write the row of ";
            break;
        case Omission::Kind::kCell:
            text = "cannot write every cell of ";
            break;
    }
    // Example: a kFolder omission of /data with reason "denied" gives: cannot read folder "/data":
    // denied.
    return text + "\"" + omission.path + "\": " + omission.reason;
}

}  // namespace quorvane
