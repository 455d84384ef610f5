#pragma once

#include <string>

namespace quorvane {

// Every workbook this program writes carries a custom document property of this name, so that
// a list of an earlier run can be told from a workbook someone made with another program.
inline constexpr char kListMarkProperty[] = "Quorvane list";

// Whether the file at `path` is a workbook that carries the mark. Reads at most a few parts.
bool CarriesListMark(const std::string& path);

}  // namespace quorvane
