#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quorvane {

class ObjectFactory;

// "quorvane-list compare OLD NEW": what changed between two snapshots, the arguments after
// "compare". Returns diff's statuses: 0 nothing changed, 1 changes, 2 trouble (bad usage, a
// snapshot that cannot be read, an output that cannot be written). `factory` may stand in
// for the spreadsheet application (tests).
int RunCompareCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const ObjectFactory* factory = nullptr, bool outIsTerminal = false);

}  // namespace quorvane
