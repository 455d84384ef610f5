#pragma once

#include <string>

namespace quorvane {

// Files that must not outlive an unfinished write: a program that ends at once, or by a
// signal, removes them on its way out.
void RegisterTempFile(const std::string& path);
void UnregisterTempFile(const std::string& path);

// Creates a new, empty file that only its owner may read, named `prefix`, six characters no
// other file there has, and `suffix`; registers it and returns its path. Throws
// std::system_error with the system's reason when it cannot be created.
std::string CreateRegisteredFile(const std::string& prefix, const std::string& suffix);
// Removes a registered file and forgets it.
void RemoveRegisteredFile(const std::string& path) noexcept;

// Removes every registered file. Safe to call from a signal handler.
void RemoveRegisteredTempFiles() noexcept;

// SIGINT, SIGTERM and SIGHUP remove the registered files, then end the program by the same
// signal, so the caller sees the usual status (128 + N in a shell). A signal that was
// ignored when the program started stays ignored.
void RemoveTempFilesOnSignals();

}  // namespace quorvane
