/*
 * Rows are kept as given and laid out only in text(), because a column's width depends on the
 * cells of every row added.
 */
#include "platform/columns.h"

#include <algorithm>

namespace windflow {

Columns::Columns(std::vector<Column> columns) : columns_(std::move(columns)) {}

void Columns::add(std::vector<std::string> cells, std::string tail) {
  rows_.push_back({std::move(cells), std::move(tail)});
}

std::string Columns::text() const {
  std::vector<std::size_t> widths;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    std::size_t width = static_cast<std::size_t>(columns_[c].width);
    // Counting the blank in the width keeps cells apart: a 5-character cell in a separated column
    // of width 4 makes it 6, so one space precedes it.
    const std::size_t blank = c > 0 && columns_[c].separated ? 1 : 0;
    for (const Row& row : rows_)
      if (c < row.cells.size()) width = std::max(width, row.cells[c].size() + blank);
    widths.push_back(width);
  }
  std::string text;
  for (const Row& row : rows_) {
    std::string line;
    for (std::size_t c = 0; c < row.cells.size() && c < widths.size(); ++c)
      line += std::string(widths[c] - std::min(widths[c], row.cells[c].size()), ' ') + row.cells[c];
    text += line + row.tail + "\n";
  }
  return text;
}

}  // namespace windflow
