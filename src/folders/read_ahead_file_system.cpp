#include "folders/read_ahead_file_system.h"

#include <system_error>
#include <utility>

#include "platform/paths.h"

namespace quorvane {

namespace {

// How far ahead of the walk the expected folders are looked for.
constexpr std::size_t kLookAhead = 64;

// The folder's path as the prefetch and the walk's rows name it: ending in its separator.
std::string withSeparator(const std::string& folder) {
    return !folder.empty() && folder.back() == kSeparator ? folder : folder + kSeparator;
}

// A subfolder as the read ahead found it; what it did not read is asked of the folder the
// wrapped object gives for its path, once asked for.
class ReadSubFolder : public FolderObject {
  public:
    ReadSubFolder(ReadAheadFileSystem& fileSystem, std::string path, SubFolder found)
        : fileSystem_(fileSystem), path_(std::move(path)), found_(std::move(found)) {}

    std::uint32_t attributes() override { return found_.attributes; }
    bool isRootFolder() override { return false; }
    std::string name() override { return found_.name; }
    bool isLink() override { return found_.link; }
    std::unique_ptr<SubFolderEnumerator> subFolders() override { return real().subFolders(); }
    std::optional<FolderIdentity> identity() override { return real().identity(); }
    std::vector<FolderIdentity> lineage() override { return real().lineage(); }

  private:
    FolderObject& real() {
        if (!real_) {
            real_ = fileSystem_.inner().getFolder(path_);
        }
        return *real_;
    }

    ReadAheadFileSystem& fileSystem_;
    std::string path_;
    SubFolder found_;
    std::unique_ptr<FolderObject> real_;
};

class ReadSubFolders : public SubFolderEnumerator {
  public:
    ReadSubFolders(ReadAheadFileSystem& fileSystem, const std::string& path,
                   std::vector<SubFolder> found)
        : fileSystem_(fileSystem), prefix_(withSeparator(path)), found_(std::move(found)) {}

    std::unique_ptr<FolderObject> next() override {
        if (at_ >= found_.size()) {
            return nullptr;
        }
        SubFolder& sub = found_[at_++];
        std::string path = prefix_ + sub.name;
        return std::make_unique<ReadSubFolder>(fileSystem_, std::move(path), std::move(sub));
    }

  private:
    ReadAheadFileSystem& fileSystem_;
    std::string prefix_;
    std::vector<SubFolder> found_;
    std::size_t at_ = 0;
};

// A folder reached by its path: its own facts come from the wrapped object, its subfolders
// from the read ahead where there is one.
class ReadAheadFolder : public FolderObject {
  public:
    ReadAheadFolder(ReadAheadFileSystem& fileSystem, std::string path,
                    std::unique_ptr<FolderObject> real)
        : fileSystem_(fileSystem), path_(std::move(path)), real_(std::move(real)) {}

    std::uint32_t attributes() override { return real_->attributes(); }
    bool isRootFolder() override { return real_->isRootFolder(); }
    std::string name() override { return real_->name(); }
    bool isLink() override { return real_->isLink(); }
    std::optional<FolderIdentity> identity() override { return real_->identity(); }
    std::vector<FolderIdentity> lineage() override { return real_->lineage(); }
    std::unique_ptr<SubFolderEnumerator> subFolders() override {
        if (auto found = fileSystem_.takeRead(path_)) {
            return std::make_unique<ReadSubFolders>(fileSystem_, path_, std::move(*found));
        }
        return real_->subFolders();
    }

  private:
    ReadAheadFileSystem& fileSystem_;
    std::string path_;
    std::unique_ptr<FolderObject> real_;
};

}  // namespace

ReadAheadFileSystem::ReadAheadFileSystem(std::unique_ptr<FileSystemObject> inner)
    : inner_(std::move(inner)) {}

ReadAheadFileSystem::~ReadAheadFileSystem() = default;

std::unique_ptr<FolderObject> ReadAheadFileSystem::getFolder(const std::string& path) {
    return std::make_unique<ReadAheadFolder>(*this, path, inner_->getFolder(path));
}

void ReadAheadFileSystem::expect(const std::vector<std::string>& folders,
                                 const std::function<void()>& whileWaiting) {
    prefetch_.reset();
    expected_.clear();
    next_ = 0;
    whileWaiting_ = whileWaiting;
    if (folders.empty()) {
        return;  // the pass is over: its readers end
    }
    try {
        // Only the names are wanted, of folders and files alike.
        prefetch_ = std::make_unique<FolderPrefetch>(false);
    } catch (const std::system_error&) {
        return;  // no thread to be had: each folder is read when asked for
    }
    expected_.reserve(folders.size());
    for (const auto& folder : folders) {
        std::string item = withSeparator(folder);
        prefetch_->add(item, true);
        expected_.push_back(std::move(item));
    }
}

std::optional<std::vector<SubFolder>> ReadAheadFileSystem::takeRead(const std::string& path) {
    if (!prefetch_) {
        return std::nullopt;
    }
    const std::string item = withSeparator(path);
    std::size_t index = next_;
    while (index < expected_.size() && index < next_ + kLookAhead && expected_[index] != item) {
        ++index;
    }
    if (index >= expected_.size() || expected_[index] != item) {
        return std::nullopt;
    }
    next_ = index + 1;
    // The names come in pieces for a big folder; the subfolders with the last.
    for (;;) {
        auto piece = prefetch_->take(index, item, [this] {
            if (whileWaiting_) {
                whileWaiting_();
            }
        });
        if (!piece || piece->failure) {
            return std::nullopt;  // asked of the folder itself, which tells why it fails
        }
        if (!piece->more) {
            return std::move(piece->folders);
        }
    }
}

}  // namespace quorvane
