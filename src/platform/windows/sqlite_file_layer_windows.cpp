#include "platform/sqlite_file_layer.h"

namespace quorvane {

// The working file's name leads to it while it is open: SQLite's own layer opens it by name.
const char* SqliteLayerForOpenNames() {
    return nullptr;
}

}  // namespace quorvane
