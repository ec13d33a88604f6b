// A table of results: the names of its columns and rows of typed cells.  Each
// file a study writes is one table built by one function, so that every view
// of it (the CSV file written here; a data frame, JSON) takes the same
// columns and the same values.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace windflow {

class Cell {
 public:
  enum class Kind : unsigned char { kEmpty, kInteger, kNumber, kText };

  Cell() = default;  // no value
  Cell(const Cell& other);
  Cell& operator=(const Cell& other);
  Cell(Cell&&) noexcept = default;
  Cell& operator=(Cell&&) noexcept = default;
  ~Cell() = default;
  static Cell integer(long long value);
  // A figure, written with `digits` significant digits (12: the files' own).
  static Cell number(double value, int digits = 12);
  // A figure written with `decimals` digits after the point.
  static Cell fixed(double value, int decimals);
  static Cell text(std::string text);

  Kind kind() const { return kind_; }
  long long integer() const { return integer_; }
  double number() const { return number_; }
  const std::string& text() const;
  // How the figure is written: `digits` significant ones, or as many
  // decimals where `in_decimals`.
  int digits() const { return digits_; }
  bool in_decimals() const { return fixed_; }

  // As a CSV file writes it: nothing, the integer, the figure in its form
  // (platform/number_text.h), the text escaped (platform/csv.h).
  std::string csv() const;
  // The same appended to `line`.
  void append_csv(std::string& line) const;

 private:
  // A table holds a cell for every figure of a study (a flow of 10,000 buses
  // has some 200,000), most of them numbers: the text lies apart, only in
  // the cells that have one, so that a cell is 32 bytes and not 64.
  Kind kind_ = Kind::kEmpty;
  bool fixed_ = false;  // digits_ are decimals
  short digits_ = 12;
  long long integer_ = 0;
  double number_ = 0.0;
  std::unique_ptr<std::string> text_;
};

using TableRow = std::vector<Cell>;

struct Table {
  std::vector<std::string> columns;
  std::vector<TableRow> rows;
};

// The columns' line, then a line for each row: fields separated by commas,
// each line ending in '\n'.
void write_csv(std::ostream& out, const Table& table);
// One line of a table written as it is made (a long series).
void write_csv_header(std::ostream& out, const std::vector<std::string>& columns);
void write_csv_row(std::ostream& out, const TableRow& row);

}  // namespace windflow
