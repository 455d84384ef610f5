#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "workbook/pending_file.h"

namespace quorvane {

// A text list written as a PendingFile: beside its destination, which it replaces only when
// it is whole; on any failure, or a signal, the destination keeps its old bytes.
class PendingTextFile {
  public:
    // Throws Failure.
    explicit PendingTextFile(const std::string& destination);
    ~PendingTextFile();
    PendingTextFile(const PendingTextFile&) = delete;
    PendingTextFile& operator=(const PendingTextFile&) = delete;

    // The absolute path of the file being written.
    std::string workingFile() const;

    // Throws Failure naming the destination and the system's reason.
    void write(std::string_view bytes);
    void commit();

  private:
    [[noreturn]] void fail(int error);

    PendingFile pending_;
    std::FILE* file_ = nullptr;
};

}  // namespace quorvane
