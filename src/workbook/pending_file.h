#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvane {

class OutputPlace;
class WorkingFile;

// A file written under a private, unique name beside its destination and put in its place
// only when complete, so the destination holds either its old bytes or the whole new file.
// The working file is removed unless committed, also when the program ends by a signal.
class PendingFile {
  public:
    // Creates the working file, mode 0600, in the folder of `destination` (see OutputPlace for
    // the links that are followed); one that exists but is not a regular file is refused.
    // Throws Failure.
    explicit PendingFile(const std::string& destination);
    explicit PendingFile(std::shared_ptr<const OutputPlace> place);
    // A file that is only read back, in `folder`, leaving no name behind where the system
    // allows; committing it does nothing. Throws Failure.
    static std::shared_ptr<PendingFile> Nameless(const std::string& folder);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where the working file is ("" when it has no name), and a name that reaches it
    // whatever becomes of that one, for a library that opens files by name.
    const std::string& path() const;
    const std::string& openName() const;
    const std::string& destination() const { return destination_; }

    // Throws Failure naming the destination and the system's reason.
    void write(std::string_view bytes);
    // Throws Failure with the system's reason for the failed write to `out`.
    void copyTo(std::ostream& out, const std::string& outName) const;

    // Flushes the working file to disk and renames it over the destination. It then has the
    // old destination's mode (0666 less the umask for a new one), or stays 0600 when
    // `keepPrivate`. Throws Failure, and then the destination is untouched.
    void commit(bool keepPrivate);
    void discard() noexcept;

  private:
    PendingFile() = default;

    std::unique_ptr<WorkingFile> file_;
    std::string destination_;
};

}  // namespace quorvane
