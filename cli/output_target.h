#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvane {

class OutputPlace;
class PendingTextFile;

// Opens the place of the output once and checks that a file can be written there without
// touching what is there: the output goes to a new file beside it, which replaces it only
// when complete. Throws UsageError saying why not.
std::shared_ptr<const OutputPlace> OpenOutputPlace(const std::string& name);

// Where the bytes of a text output go, and what puts them in place once all are written.
struct TextOutput {
    std::function<void(std::string_view)> write;
    std::function<void()> commit;
    // The file written meanwhile, "" for standard output.
    std::string workingFile;
    // A name that leads to that file whatever becomes of its own; "" for standard output.
    std::string openName;
};
// To `out` when `output` is "-", else to a new working file at `place`, which `file` then
// holds. Throws Failure.
TextOutput OpenTextOutput(const std::string& output, std::ostream& out,
                          const std::shared_ptr<const OutputPlace>& place,
                          std::unique_ptr<PendingTextFile>& file);

// The temporary folder, where a workbook for standard output is made first. Throws Failure.
std::string TemporaryFolder();

}  // namespace quorvane
