#include "platform/table.h"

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

Cell::Cell(const Cell& other)
    : kind_(other.kind_),
      fixed_(other.fixed_),
      digits_(other.digits_),
      integer_(other.integer_),
      number_(other.number_),
      text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}

Cell& Cell::operator=(const Cell& other) {
  if (this != &other) *this = Cell(other);
  return *this;
}

const std::string& Cell::text() const {
  static const std::string none;
  return text_ ? *text_ : none;
}

std::string Cell::csv() const {
  switch (kind_) {
    case Kind::kInteger: return std::to_string(integer_);
    case Kind::kNumber: return fixed_ ? windflow::fixed(number_, digits_) : significant(number_, digits_);
    case Kind::kText: return csv_text(text());
    case Kind::kEmpty: break;
  }
  return "";
}

void write_csv_header(std::ostream& out, const std::vector<std::string>& columns) {
  std::string line;
  for (std::size_t k = 0; k < columns.size(); ++k) line += (k ? "," : "") + csv_text(columns[k]);
  out << line << '\n';
}

void write_csv_row(std::ostream& out, const TableRow& row) {
  std::string line;
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (k) line += ',';
    line += row[k].csv();
  }
  out << line << '\n';
}

void write_csv(std::ostream& out, const Table& table) {
  write_csv_header(out, table.columns);
  for (const TableRow& row : table.rows) write_csv_row(out, row);
}

}  // namespace windflow
