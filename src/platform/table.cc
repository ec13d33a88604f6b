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
  cell.digits_ = digits;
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
  cell.text_ = std::move(text);
  return cell;
}

std::string Cell::csv() const {
  switch (kind_) {
    case Kind::kInteger: return std::to_string(integer_);
    case Kind::kNumber: return fixed_ ? windflow::fixed(number_, digits_) : significant(number_, digits_);
    case Kind::kText: return csv_text(text_);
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
