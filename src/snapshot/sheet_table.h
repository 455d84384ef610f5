#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class Spreadsheet;

// A cell of a table: text, a number, a time (seconds since 1970), or nothing.
struct TableCell {
    enum class Type { kNone, kText, kNumber, kTime };
    Type type = Type::kNone;
    std::string text;
    std::int64_t number = 0;

    static TableCell Text(const std::string& value);
    static TableCell Number(std::optional<std::int64_t> value);
    static TableCell Time(std::optional<std::int64_t> value);
};

// Rows under a header on a sheet of their own, going on in "Name 2", "Name 3" when one is
// full; its columns fitted to their contents at the end.
class SheetTable {
  public:
    // `named`: a new sheet of that name; otherwise the sheet the workbook started with.
    SheetTable(Spreadsheet& sheet, std::string name, std::vector<std::string> header,
               bool named = true);
    void add(const std::vector<TableCell>& cells);
    // Fits the last sheet's columns.
    void fit();

  private:
    void writeHeader();

    Spreadsheet& sheet_;
    std::string name_;
    std::vector<std::string> header_;
    std::int32_t rows_ = 0;
    std::int32_t row_ = 0;
    int sheets_ = 1;
};

}  // namespace quorvane
