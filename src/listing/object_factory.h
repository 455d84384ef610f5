#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/file_system_object.h"
#include "workbook/spreadsheet.h"

namespace quorvane {

inline constexpr const char* kSpreadsheetClass = "Excel.Application";
inline constexpr const char* kFileSystemClass = "Scripting.FileSystemObject";

// Creates the outside objects by class name. Front ends register the real stand-ins,
// tests register fakes.
class ObjectFactory {
  public:
    using SpreadsheetMaker = std::function<std::unique_ptr<Spreadsheet>()>;
    using FileSystemMaker = std::function<std::unique_ptr<FileSystemObject>()>;

    void registerSpreadsheet(const std::string& className, SpreadsheetMaker maker);
    void registerFileSystem(const std::string& className, FileSystemMaker maker);

    // Throw Failure (429) when the class is unknown or the maker fails.
    std::unique_ptr<Spreadsheet> createSpreadsheet(const std::string& className) const;
    std::unique_ptr<FileSystemObject> createFileSystem(const std::string& className) const;

  private:
    std::map<std::string, SpreadsheetMaker> spreadsheets_;
    std::map<std::string, FileSystemMaker> fileSystems_;
};

}  // namespace quorvane
