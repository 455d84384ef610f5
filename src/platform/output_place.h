#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/file_system_object.h"

namespace quorvane {

// Where a file is written: the folder of its destination, opened once, and the name in it.
// A link at the destination, or at the last step of its folder, is followed only when it
// belongs to the user who runs the program or to the administrator, so that a link someone
// else planted never redirects the write. From then on the folder is reached through what
// was opened, never by its path again.
class OutputPlace {
  public:
    enum class Kind { kNothing, kFile, kFolder, kOther };

    // Throws Failure with the reason (what the caller was to write is for it to say).
    explicit OutputPlace(const std::string& destination);
    ~OutputPlace();
    OutputPlace(const OutputPlace&) = delete;
    OutputPlace& operator=(const OutputPlace&) = delete;

    // As given, and once the links were followed (for messages and comparisons).
    const std::string& given() const { return given_; }
    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    // The folder the file goes to.
    const FolderIdentity& folder() const { return folderIdentity_; }
    // What the name holds now, a link not followed.
    Kind kind() const { return kind_; }
    const std::optional<FolderIdentity>& identity() const { return identity_; }

    // Whether this user may write the file there, which a read-only file says no to. Throws
    // Failure with the system's reason when not.
    void checkWritable() const;
    // Hands `reader` a name that leads to the file there, opened without following a link or
    // waiting on a pipe, for as long as it runs; false when it cannot be opened.
    bool readExisting(const std::function<bool(const std::string& name)>& reader) const;

  private:
    friend class WorkingFile;
    std::string given_;
    std::string path_;
    std::string name_;
    FolderIdentity folderIdentity_;
    Kind kind_ = Kind::kNothing;
    std::optional<FolderIdentity> identity_;
    // The opened folder, where the system has such handles.
    int folder_ = -1;
};

// A new file that only its owner may read, written through what was opened and never by its
// name, and put in the place of its destination only when whole. Removed unless committed,
// also when the program ends by a signal.
class WorkingFile {
  public:
    // In the place's folder, beside its name. Throws std::system_error.
    explicit WorkingFile(std::shared_ptr<const OutputPlace> place);
    // A file in `folder` whose name does not outlast its creation where the system allows: a
    // copy that is only read back. Throws std::system_error.
    static std::unique_ptr<WorkingFile> Nameless(const std::string& folder);
    ~WorkingFile();
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    // Where the file is, "" when it has no name: to tell it apart when its folder is listed.
    const std::string& path() const { return path_; }
    // A name that leads to this very file whatever becomes of its own, for a library that
    // opens files by name.
    const std::string& openName() const { return openName_; }
    // The destination it replaces, "" for a nameless file.
    std::string destination() const;

    // Throws std::system_error with the system's reason.
    void write(std::string_view bytes);
    // Copies the whole file to `out`. Throws std::system_error with the reason the write
    // to `out` failed (errno, as the stream leaves it).
    void copyTo(std::ostream& out) const;
    // Flushes it to disk and renames it over the destination, in the folder that was opened.
    // It then has the old destination's mode (0666 less the umask for a new one) and, for
    // the administrator, its owner; or stays private when `keepPrivate`. Throws
    // std::system_error; the destination is then untouched and the file removed.
    void commit(bool keepPrivate);
    void discard() noexcept;

  private:
    WorkingFile() = default;

    std::shared_ptr<const OutputPlace> place_;
    std::string path_;
    std::string name_;
    std::string openName_;
    std::string registered_;
    int fd_ = -1;
    // Windows: the file's handle.
    void* handle_ = nullptr;
    bool open_ = false;
};

// Called with the working file's path when it has just been created and again just before
// it is renamed over its destination; tests act there as another user would. None by default.
extern void (*WorkingFileStepHook)(const std::string& path);

}  // namespace quorvane
