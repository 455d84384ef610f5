/*
 * Builds the PendingFile member from an output place and gives the working file's path made
 * absolute and normalized.
 */
#include "workbook/pending_text_file.h"

#include <filesystem>
#include <system_error>

#include "platform/output_place.h"
#include "platform/paths.h"

namespace quorvane {

PendingTextFile::PendingTextFile(std::shared_ptr<const OutputPlace> place)
    : pending_(std::move(place)) {}

std::string PendingTextFile::workingFile() const {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(toFsPath(pending_.path()), ec);
    // If the absolute path cannot be formed, the path as stored is returned.
    return ec ? pending_.path() : fromFsPath(absolute.lexically_normal());
}

}  // namespace quorvane
