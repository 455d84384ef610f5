#pragma once

#include <string>
#include <vector>

#include "listing/column.h"
#include "listing/file_row.h"
#include "listing/run_report.h"
#include "platform/failure.h"

namespace quorvane {

// The columns of a listing and how they are shown.
struct ColumnChoice {
    std::vector<Column> columns;
    // A first row naming the columns.
    bool header = false;
    // The path column as a link to the file, where the format has links.
    bool link = false;
};

// A row written without some of its cells, which cannot hold what they would show: the
// description names them and why; the rest of the row is there.
class CellsLeftOut : public Failure {
  public:
    using Failure::Failure;
};

// Where the rows of a listing go: a workbook, or a text format. Every call may throw Failure.
class RowSink {
  public:
    virtual ~RowSink() = default;
    // Before the first row; a failure here means nothing can be written.
    virtual void start() = 0;
    // A failure loses this row only; CellsLeftOut loses those cells only.
    virtual void write(const FileRow& row) = 0;
    // Writes what is left and puts the list in its place; a failure loses the list.
    virtual void finish(const RunReport& report) = 0;
    // The absolute path of the file the list is being written in, "" when none: it is gone
    // when the run ends, so a folder that holds it must not list it.
    virtual std::string workingFile() const = 0;
};

}  // namespace quorvane
