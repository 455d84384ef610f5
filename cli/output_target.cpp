/*
 * Prepares the places a list is written to. OpenOutputPlace checks a named output file up front,
 * turning every Failure into a UsageError, and proves that a file can be created there by making a
 * PendingFile. OpenTextOutput returns write and commit callbacks that either go straight to the
 * given stream for "-" or go through a PendingTextFile that it stores in the caller's `file`.
 * TemporaryFolder finds the system's temporary folder.
 */
#include "output_target.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "list_options.h"
#include "platform/failure.h"
#include "platform/output_place.h"
#include "platform/paths.h"
#include "workbook/pending_file.h"
#include "workbook/pending_text_file.h"

namespace quorvane {

std::shared_ptr<const OutputPlace> OpenOutputPlace(const std::string& name) {
    std::shared_ptr<const OutputPlace> place;
    try {
        place = std::make_shared<const OutputPlace>(name);
    } catch (const Failure& e) {
        throw UsageError("cannot create output file " + name + ": " + e.what());
    }
    if (place->kind() == OutputPlace::Kind::kFolder) {
        throw UsageError("cannot create output file " + name + ": it is a folder");
    }
    if (place->kind() == OutputPlace::Kind::kOther) {
        throw UsageError("cannot write output file " + name +
                         ": it is not a regular file (a pipe, socket or device)");
    }
    try {
        place->checkWritable();
    } catch (const Failure& e) {
        throw UsageError("cannot create output file " + name + ": " + e.what());
    }
    // The probe PendingFile is made and dropped at once, so a folder where no file can be created
    // is reported here as a usage error.
    try {
        PendingFile probe(place);
    } catch (const Failure& e) {
        throw UsageError("cannot create output file " + name + " (" + e.what() + ")");
    }
    return place;
}

namespace {

// The bytes went nowhere: the system's reason, as errno holds it after the failed write.
Failure standardOutputFailure() {
    // errno is cleared before each stream call, so 0 here means the stream failed without a system
    // reason, and EIO is reported instead.
    return Failure(errnum::kAutomation,
                   std::string("standard output: ") + std::strerror(errno ? errno : EIO));
}

}  // namespace

TextOutput OpenTextOutput(const std::string& output, std::ostream& out,
                          const std::shared_ptr<const OutputPlace>& place,
                          std::unique_ptr<PendingTextFile>& file) {
    // For "-", `place` and `file` are not touched and the last two fields stay empty. Both
    // callbacks hold `out` by reference, so the stream must outlive the returned TextOutput.
    if (output == "-") {
        return {[&out](std::string_view bytes) {
                    errno = 0;
                    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
                        throw standardOutputFailure();
                    }
                },
                [&out] {
                    errno = 0;
                    if (!out.flush()) {
                        throw standardOutputFailure();
                    }
                },
                {},
                {}};
    }
    file = std::make_unique<PendingTextFile>(place);
    PendingTextFile* pending = file.get();
    // The callbacks hold a raw pointer into `file`, so the caller must keep `file` alive and
    // unchanged for as long as the TextOutput is used.
    return {[pending](std::string_view bytes) { pending->write(bytes); },
            [pending] { pending->commit(); }, pending->workingFile(), pending->openName()};
}

std::string TemporaryFolder() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        throw Failure(errnum::kAutomation, "Cannot find the temporary folder: " + ec.message());
    }
    return fromFsPath(folder);
}

}  // namespace quorvane
