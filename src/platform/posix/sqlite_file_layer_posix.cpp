#include "platform/sqlite_file_layer.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

#include "platform/posix/descriptor_names.h"

namespace quorvane {

namespace {

constexpr const char* kName = "quorvane-open-names";

sqlite3_vfs* systemLayer() {
    static sqlite3_vfs* const layer = sqlite3_vfs_find(nullptr);
    return layer;
}

// A descriptor's name is the file: it stays as given.
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    if (!IsDescriptorName(name)) {
        sqlite3_vfs* const system = systemLayer();
        return system->xFullPathname(system, name, size, out);
    }
    const std::size_t length = std::strlen(name);
    if (length + 1 > static_cast<std::size_t>(size)) {
        return SQLITE_CANTOPEN;
    }
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

using OpenCall = int (*)(const char*, int, int);
OpenCall systemOpen = nullptr;

// SQLite opens its files without following a link; a descriptor's name is one to follow,
// into the file the program holds open, and only that.
int openFollowingDescriptorNames(const char* path, int flags, int mode) {
    if (IsDescriptorName(path)) {
        flags &= ~O_NOFOLLOW;
    }
    return systemOpen(path, flags, mode);
}

}  // namespace

const char* SqliteLayerForOpenNames() {
    if (!DescriptorNamesWork()) {
        return nullptr;
    }
    static const char* const name = [] {
        sqlite3_vfs* const system = systemLayer();
        // The system's layer with two calls replaced; its own calls find what they keep in
        // pAppData, which the copy carries. The call that opens is the system layer's own
        // (SQLite keeps one table of them), set while SQLite has no file open.
        static sqlite3_vfs layer = *system;
        layer.zName = kName;
        layer.pNext = nullptr;
        layer.xFullPathname = fullPathname;
        systemOpen = reinterpret_cast<OpenCall>(system->xGetSystemCall(system, "open"));
        if (!systemOpen ||
            system->xSetSystemCall(
                system, "open",
                reinterpret_cast<sqlite3_syscall_ptr>(openFollowingDescriptorNames)) != SQLITE_OK ||
            sqlite3_vfs_register(&layer, 0) != SQLITE_OK) {
            throw std::runtime_error("SQLite's file layer cannot be set up");
        }
        return kName;
    }();
    return name;
}

}  // namespace quorvane
