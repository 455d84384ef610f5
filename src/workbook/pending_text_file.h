#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "workbook/pending_file.h"

namespace quorvane {

class OutputPlace;

// A text list written as a PendingFile: beside its destination, which it replaces only when
// it is whole; on any failure, or a signal, the destination keeps its old bytes.
class PendingTextFile {
  public:
    // Throws Failure.
    explicit PendingTextFile(std::shared_ptr<const OutputPlace> place);

    // The absolute path of the file being written.
    std::string workingFile() const;
    // A name that leads to that very file whatever becomes of its own, for a library that
    // opens files by name.
    const std::string& openName() const { return pending_.openName(); }

    // Throws Failure naming the destination and the system's reason.
    void write(std::string_view bytes) { pending_.write(bytes); }
    void commit() { pending_.commit(false); }

  private:
    PendingFile pending_;
};

}  // namespace quorvane
