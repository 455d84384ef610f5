#pragma once

#include <string>

namespace quorvane {

// A file written under a private, unique name beside its destination and put in its place
// only when complete, so the destination holds either its old bytes or the whole new file.
// The working file is removed unless committed, also when the program ends by a signal.
class PendingFile {
  public:
    // Creates the working file, mode 0600. A destination that is a link is followed, so the
    // link stays; one that exists but is not a regular file is refused. Throws Failure.
    explicit PendingFile(const std::string& destination);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& destination() const { return destination_; }

    // Flushes the working file to disk and renames it over the destination. It then has the
    // old destination's mode (0666 less the umask for a new one), or stays 0600 when
    // `keepPrivate`. Throws Failure, and then the destination is untouched.
    void commit(bool keepPrivate);
    void discard() noexcept;

  private:
    std::string destination_;
    std::string path_;
    bool open_ = false;
};

}  // namespace quorvane
