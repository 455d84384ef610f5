#include "workbook/pending_text_file.h"

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <system_error>

#include "platform/failure.h"
#include "platform/paths.h"

namespace quorvane {

PendingTextFile::PendingTextFile(const std::string& destination) : pending_(destination) {
    file_ = std::fopen(pending_.path().c_str(), "wb");
    if (!file_) {
        fail(errno);
    }
}

std::string PendingTextFile::workingFile() const {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(toFsPath(pending_.path()), ec);
    return ec ? pending_.path() : fromFsPath(absolute.lexically_normal());
}

PendingTextFile::~PendingTextFile() {
    if (file_) {
        std::fclose(file_);
    }
}

void PendingTextFile::fail(int error) {
    throw Failure(errnum::kAutomation, "Cannot write the list " + pending_.destination() + ": " +
                                           std::strerror(error ? error : EIO));
}

void PendingTextFile::write(std::string_view bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        fail(errno);
    }
}

void PendingTextFile::commit() {
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const int error = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) {
        fail(flushed ? errno : error);
    }
    pending_.commit(false);
}

}  // namespace quorvane
