#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quorvane {

class ObjectFactory;

// The command-line front end: lists the files of the given folders into a workbook.
// Returns the exit code: 0 done, 1 when an error report was printed, 2 on bad usage.
// `factory` may stand in for the outside objects (tests); null means the real ones. A list
// sent to standard output ("--output -") goes to `out`.
int RunListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool errIsTerminal, const ObjectFactory* factory = nullptr,
                   bool outIsTerminal = false);

}  // namespace quorvane
