/*
 * Cells carry a value with the way it is to be written, and append_csv() turns each into text
 * according to its kind. Rows are built from it in memory and handed to the stream whole, singly
 * by write_csv_row() or gathered in blocks by write_csv(). The number of cells in a row is not
 * checked against the columns.
 */
#include "platform/table.h"

#include <charconv>

#include "platform/csv.h"
#include "platform/number_text.h"

namespace windflow {

Cell Cell::integer(long long value) {
  Cell cell;
  cell.kind_ = Kind::kInteger;
  cell.integer_ = value;
  return cell;
}

Cell Cell::number(double value, int digits) {
  Cell cell;
  cell.kind_ = Kind::kNumber;
  cell.number_ = value;
  cell.digits_ = static_cast<short>(digits);
  return cell;
}

Cell Cell::fixed(double value, int decimals) {
  // digits_ serves both forms: fixed_ decides whether it counts decimals or significant digits.
  Cell cell = number(value, decimals);
  cell.fixed_ = true;
  return cell;
}

Cell Cell::text(std::string text) {
  Cell cell;
  cell.kind_ = Kind::kText;
  cell.text_ = std::make_unique<std::string>(std::move(text));
  return cell;
}

// Written out because unique_ptr cannot be copied: each copy owns a text of its own.
Cell::Cell(const Cell& other)
    : kind_(other.kind_),
      fixed_(other.fixed_),
      digits_(other.digits_),
      integer_(other.integer_),
      number_(other.number_),
      text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}

Cell& Cell::operator=(const Cell& other) {
  // The temporary selects the move assignment, so this does not call itself. The copy is complete
  // before the old value goes, so a failed allocation leaves the cell as it was.
  if (this != &other) *this = Cell(other);
  return *this;
}

const std::string& Cell::text() const {
  // A cell without text still needs something to refer to that outlives the call.
  static const std::string none;
  return text_ ? *text_ : none;
}

std::string Cell::csv() const {
  std::string text;
  append_csv(text);
  return text;
}

void Cell::append_csv(std::string& line) const {
  switch (kind_) {
    case Kind::kInteger: {
      // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars has
      // room and its error code needs no test.
      char digits[24];
      line.append(digits, std::to_chars(digits, digits + sizeof digits, integer_).ptr);
      return;
    }
    case Kind::kNumber:
      if (fixed_)
        append_fixed(line, number_, digits_);
      else
        append_significant(line, number_, digits_);
      return;
    case Kind::kText: line += csv_text(text()); return;
    case Kind::kEmpty: return;
  }
}

namespace {

// A row's line, '\n' included, appended to `text`.
void append_row(std::string& text, const TableRow& row) {
  for (std::size_t k = 0; k < row.size(); ++k) {
    // An empty cell keeps its comma: 1, empty, 2.5 gives "1,,2.5".
    if (k) text += ',';
    row[k].append_csv(text);
  }
  text += '\n';
}

// Lines go to the stream in blocks of about this many bytes.
constexpr std::size_t kBlock = 1 << 16;

}  // namespace

void write_csv_header(std::ostream& out, const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t k = 0; k < columns.size(); ++k) line += (k ? "," : "") + csv_text(columns[k]);
  out << line << '\n';
}

void write_csv_row(std::ostream& out, const TableRow& row) {
  std::string line;
  append_row(line, row);
  out << line;
}

void write_csv(std::ostream& out, const Table& table) {
  write_csv_header(out, table.columns);
  std::string block;
  // A block passes kBlock by part of its last row; the spare 1024 bytes usually spare it from
  // growing.
  block.reserve(kBlock + 1024);
  for (const TableRow& row : table.rows) {
    append_row(block, row);
    if (block.size() < kBlock) continue;
    out << block;
    block.clear();
  }
  // What remains below a full block, or nothing for a table without rows.
  out << block;
}

}  // namespace windflow
