/*
 * Runs the list command inside this process with its output and errors captured in string streams,
 * returned with its exit status.
 */
#include "support/list_run.h"

#include <sstream>

#include "list_command.h"

namespace quorvane::test {

ListRun RunList(const std::vector<std::string>& args, const ObjectFactory* factory) {
    std::ostringstream out, err;
    const int code = RunListCommand(args, out, err, false, factory);
    return {code, out.str(), err.str()};
}

}  // namespace quorvane::test
