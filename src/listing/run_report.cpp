#include "listing/run_report.h"

namespace quorvane {

std::string_view OmissionWhat(Omission::Kind kind) {
    switch (kind) {
        case Omission::Kind::Folder:
            return "reading the folder";
        case Omission::Kind::Facts:
            return "reading the file's facts";
        case Omission::Kind::Contents:
            return "reading the file's contents";
        case Omission::Kind::Row:
            return "writing the file's row";
    }
    return {};
}

std::string OmissionMessage(const Omission& omission) {
    std::string text;
    switch (omission.kind) {
        case Omission::Kind::Folder:
            text = "cannot read folder ";
            break;
        case Omission::Kind::Facts:
            text = "cannot read the facts of ";
            break;
        case Omission::Kind::Contents:
            text = "cannot read the contents of ";
            break;
        case Omission::Kind::Row:
            text = "cannot write the row of ";
            break;
    }
    return text + "\"" + omission.path + "\": " + omission.reason;
}

}  // namespace quorvane
