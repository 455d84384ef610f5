/*
 * Wraps a WorkingFile that is created beside its destination and later committed, and turns its
 * system errors into Failure with messages that name the file. A PendingFile is built from a
 * destination that must not be a folder or a place of another kind, or it is made nameless in a
 * folder. write, copyTo, discard and commit forward to the working file; commit does nothing for a
 * nameless one.
 */
#include "workbook/pending_file.h"

#include <cstring>
#include <system_error>

#include "platform/failure.h"
#include "platform/output_place.h"
#include "platform/system_error.h"

namespace quorvane {

namespace {

// Errors from creating or committing are reported as file-write failures that carry the system
// error code.
[[noreturn]] void fail(const std::string& what, const std::error_code& error) {
    throw SystemFailure(error, FailureContext::kFileWrite, what);
}

std::shared_ptr<const OutputPlace> placeOf(const std::string& destination) {
    std::shared_ptr<const OutputPlace> place;
    try {
        place = std::make_shared<const OutputPlace>(destination);
    } catch (const Failure& e) {
        // Keeps the error number from OutputPlace but puts the destination in front of the
        // message.
        throw Failure(e.number(), "Cannot write " + destination + ": " + e.what());
    }
    // Folders and places of other kinds are refused before any file is created.
    if (place->kind() == OutputPlace::Kind::kFolder || place->kind() == OutputPlace::Kind::kOther) {
        throw Failure(errnum::kPermissionDenied,
                      "Cannot write " + destination + ": it is not a regular file");
    }
    return place;
}

}  // namespace

PendingFile::PendingFile(const std::string& destination) : PendingFile(placeOf(destination)) {}

PendingFile::PendingFile(std::shared_ptr<const OutputPlace> place) : destination_(place->path()) {
    // Copied before place is moved into the WorkingFile, so the failure message can still name it.
    const std::string given = place->given();
    try {
        file_ = std::make_unique<WorkingFile>(std::move(place));
    } catch (const std::system_error& e) {
        fail("Cannot create a file beside " + given, e.code());
    }
}

std::shared_ptr<PendingFile> PendingFile::Nameless(const std::string& folder) {
    // Built with the default constructor, which leaves destination_ empty; commit then returns
    // without doing anything.
    std::shared_ptr<PendingFile> pending(new PendingFile());
    try {
        pending->file_ = WorkingFile::Nameless(folder);
    } catch (const std::system_error& e) {
        throw Failure(errnum::kAutomation, "Cannot create a file in the temporary folder " +
                                               folder + ": " + e.code().message());
    }
    return pending;
}

PendingFile::~PendingFile() = default;

const std::string& PendingFile::path() const {
    return file_->path();
}

const std::string& PendingFile::openName() const {
    return file_->openName();
}

void PendingFile::write(std::string_view bytes) {
    try {
        file_->write(bytes);
    } catch (const std::system_error& e) {
        throw Failure(errnum::kAutomation,
                      "Cannot write the list " + destination_ + ": " + e.code().message());
    }
}

void PendingFile::copyTo(std::ostream& out, const std::string& outName) const {
    try {
        file_->copyTo(out);
    } catch (const std::system_error& e) {
        // The message names outName, the output being written, rather than the list.
        throw Failure(errnum::kAutomation, outName + ": " + e.code().message());
    }
}

void PendingFile::discard() noexcept {
    file_->discard();
}

void PendingFile::commit(bool keepPrivate) {
    if (destination_.empty()) {
        return;  // nameless: read back where it is
    }
    try {
        file_->commit(keepPrivate);
    } catch (const std::system_error& e) {
        fail("Cannot write " + destination_, e.code());
    }
}

}  // namespace quorvane
