// A table for the console: columns right-aligned, each at least its own
// width and wider where a cell needs it, so that no two cells ever touch,
// whatever the figures.
#pragma once

#include <string>
#include <vector>

namespace windflow {

class Columns {
 public:
  struct Column {
    int width = 0;           // the least, as the heading and the usual figures need
    bool separated = true;   // a blank before its cells (not for a mark that belongs to the cell before it)
  };
  explicit Columns(std::vector<Column> columns);

  // A row: a cell for each column from the first (fewer leave the rest
  // blank), then text that follows the cells.
  void add(std::vector<std::string> cells, std::string tail = "");

  // Every row, each ending in '\n'.
  std::string text() const;

 private:
  struct Row {
    std::vector<std::string> cells;
    std::string tail;
  };
  std::vector<Column> columns_;
  std::vector<Row> rows_;
};

}  // namespace windflow
