/*
 * Cuts one line of a RAW file into fields and reads them as typed values. raw_fields does the
 * splitting and knows nothing of meaning; RawRecord's readers convert a field when asked. The
 * numeric readers build on each other: bus() goes through integer(), and integer() and
 * required_real() through real(), so a malformed number is refused in one place. Refusals carry
 * the record's path and line.
 */
#include "import/raw_records.h"

#include <cctype>
#include <cmath>

#include "import/power_case.h"
#include "input/token_reader.h"

namespace windflow {
namespace {

constexpr long long kLargestRawBus = 999997;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& s) {
  std::size_t first = 0, last = s.size();
  while (first < last && is_blank(s[first])) ++first;
  while (last > first && is_blank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

}  // namespace

std::string upper_id(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // accented letters can be where char is signed.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<RawField> raw_fields(const std::string& line, const std::string& path, long long number) {
  std::vector<RawField> fields;
  std::size_t k = 0;
  const std::size_t n = line.size();
  auto skip_blanks = [&]() {
    while (k < n && is_blank(line[k])) ++k;
  };
  skip_blanks();
  bool after_comma = false;  // a field is due: the line may not end without one
  // A slash inside quotes never reaches this test, as the quoted case moves k past the closing
  // quote.
  while (k < n && line[k] != '/') {
    // The comma that ends a field is consumed with it below, so one met here stands for an empty
    // field: 1,,3 gives "1", "" and "3", while 1, gives just "1".
    if (line[k] == ',') {  // a field left empty
      fields.push_back({});
      ++k;
      skip_blanks();
      after_comma = true;
      continue;
    }
    RawField field;
    if (line[k] == '\'' || line[k] == '"') {
      const char quote = line[k];
      const std::size_t close = line.find(quote, k + 1);
      if (close == std::string::npos)
        case_error(path, number, "a string without its closing quote: " + shown(line.substr(k)));
      field.text = trimmed(line.substr(k + 1, close - k - 1));
      field.quoted = true;
      k = close + 1;
    } else {
      const std::size_t start = k;
      while (k < n && !is_blank(line[k]) && line[k] != ',' && line[k] != '/') ++k;
      field.text = line.substr(start, k - start);
    }
    fields.push_back(field);
    after_comma = false;
    skip_blanks();
    if (k < n && line[k] == ',') {
      ++k;
      skip_blanks();
      after_comma = true;
    }
  }
  (void)after_comma;  // a comma before the end leaves the last field to its default
  return fields;
}

std::string RawRecord::named(std::size_t k, const char* name) const {
  return "field " + std::to_string(k) + " (" + name + ") of the " + kind_;
}

// path_ points at a string the record does not own, which must outlive it.
void RawRecord::fail(const std::string& message) const { case_error(*path_, line_, message); }

double RawRecord::real(std::size_t k, const char* name, double fallback) const {
  if (!given(k)) return fallback;
  const RawField& f = fields_[k - 1];
  double value = 0.0;
  // A quoted number such as '5' is refused, but an empty '' counts as not given and takes the
  // fallback.
  if (f.quoted || !parse_decimal(f.text, value)) fail(named(k, name) + " is not a number: " + shown(f.text));
  return value;
}

double RawRecord::required_real(std::size_t k, const char* name) const {
  if (!given(k)) fail(named(k, name) + " is missing; it has no default");
  return real(k, name, 0.0);
}

long long RawRecord::integer(std::size_t k, const char* name, long long fallback) const {
  if (!given(k)) return fallback;
  const double value = real(k, name, 0.0);
  // 1.0 passes and 1.5 does not. The range is checked before the cast, which is undefined for a
  // double that long long cannot hold.
  if (value != std::floor(value) || !(std::fabs(value) < kLargestBusNumber))
    fail(named(k, name) + " is not a whole number in range: " + shown(fields_[k - 1].text));
  return static_cast<long long>(value);
}

std::string RawRecord::text(std::size_t k, const std::string& fallback) const {
  return given(k) ? fields_[k - 1].text : fallback;
}

long long RawRecord::bus(std::size_t k, const char* name) const {
  if (!given(k)) fail(named(k, name) + " is missing");
  // Tested before integer(), which would call the name "not a number" and give no hint of what to
  // write instead.
  if (fields_[k - 1].quoted)
    fail(named(k, name) + " names a bus by its name " + shown(fields_[k - 1].text) + "; write its number");
  const long long number = integer(k, name, 0);
  if (number < 1 || number > kLargestRawBus)
    fail(named(k, name) + " must be a bus number 1..999997, not " + shown(fields_[k - 1].text));
  return number;
}

}  // namespace windflow
