#pragma once

namespace quorvane {

// The name of the SQLite file layer (VFS) that opens a database at the name
// WorkingFile::openName() gives; nullptr where the system's own does. SQLite would otherwise
// resolve a name that is a link and open, without following links, where it leads at that
// moment: a name someone else may change meanwhile.
const char* SqliteLayerForOpenNames();

}  // namespace quorvane
