#include "import/matpower_lexer.h"

#include <cfloat>
#include <cmath>

#include "import/power_case.h"
#include "model/error.h"
#include "platform/decimal_text.h"

namespace windflow {
namespace {

// The programs keep the C locale: the letters are ASCII's.
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_name_start(char c) { return is_letter(c) || c == '_'; }
constexpr bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A byte that no token takes: a control or non-ASCII byte.
constexpr bool is_stray(char c) {
  return static_cast<unsigned char>(c) >= 0x80 || (c >= 0 && c < ' ' && c != '\t' && c != '\n' && c != '\r');
}

// Nothing but blanks around text[k, k + length) on its line.
bool alone_on_line(std::string_view text, std::size_t k, std::size_t length) {
  const std::size_t begin = text.rfind('\n', k);
  for (std::size_t p = begin == std::string_view::npos ? 0 : begin + 1; p < k; ++p)
    if (text[p] != ' ' && text[p] != '\t') return false;
  for (std::size_t p = k + length; p < text.size() && text[p] != '\n'; ++p)
    if (text[p] != ' ' && text[p] != '\t' && text[p] != '\r') return false;
  return true;
}

// A line of a block comment that closes it: %} alone.
bool closes_block(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  return first != std::string_view::npos && line.compare(first, 2, "%}") == 0 &&
         line.find_first_not_of(" \t\r", first + 2) == std::string_view::npos;
}

// The bytes that, right after a number that from_chars has read, tell that
// the token goes on (1.2.3, 1e, 0.O6, a stray byte): next() tells those.
struct JoinsNumber {
  bool at[256] = {};
  constexpr JoinsNumber() {
    for (int c = 0; c < 256; ++c) at[c] = c == '.' || is_name_start(static_cast<char>(c)) || is_stray(static_cast<char>(c));
  }
};
constexpr JoinsNumber kJoinsNumber;

}  // namespace

std::string string_value(const Lexeme& string) {
  std::string value;
  value.reserve(string.text.size());
  for (std::size_t k = 0; k < string.text.size(); ++k) {
    value += string.text[k];
    if (string.text[k] == '\'') ++k;  // '' stands for one quote
  }
  return value;
}

Token owned(const Lexeme& lexeme) {
  return {lexeme.kind, lexeme.kind == Kind::kString ? string_value(lexeme) : std::string(lexeme.text), lexeme.line};
}

void MatpowerLexer::fail(long long line, const std::string& message) {
  try {
    case_error(path_, line, message);
  } catch (const Error& e) {
    error_ = e.what();
    throw;
  }
}

bool MatpowerLexer::previous_is_value() const {
  return last_kind_ == Kind::kName || last_kind_ == Kind::kNumber || last_kind_ == Kind::kString ||
         (last_kind_ == Kind::kPunct &&
          (last_punct_ == ']' || last_punct_ == '}' || last_punct_ == ')' || last_punct_ == '\''));
}

Lexeme MatpowerLexer::emit(Kind kind, std::size_t start, long long line) {
  ++count_;
  last_kind_ = kind;
  last_punct_ = kind == Kind::kPunct ? text_[start] : 0;
  space_before_ = kind == Kind::kNewline;
  return {kind, kind == Kind::kNewline ? std::string_view() : text_.substr(start, k_ - start), line};
}

std::size_t MatpowerLexer::plain_number_end(double& value) const {
  const char* first = text_.data() + k_ + (text_[k_] == '+');
  const char* read = read_double(first, text_.data() + text_.size(), value);
  if (read == nullptr || !std::isfinite(value)) return 0;
  // Where the token goes on, from_chars did not read it all.
  const std::size_t end = static_cast<std::size_t>(read - text_.data());
  const char after = end < text_.size() ? text_[end] : ' ';
  if (after == '.' || after == 'e' || after == 'E' || (brackets_ > 0 && is_stray(after))) return 0;
  return end;
}


// The loop of next() for a matrix's usual tokens, its state in locals.
MatpowerLexer::Step MatpowerLexer::matrix_numbers(std::vector<double>& values, std::size_t& in_row, long long& line) {
  if (!error_.empty() || pending_newlines_ > 0 || brackets_ == 0) return Step::kOther;
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  const char* p = begin + k_;
  bool space = space_before_;
  bool value_before = previous_is_value();
  std::size_t count = count_;
  Step step = Step::kOther;
  while (count <= kLargestCaseWords) {
    while (p < end && (*p == ' ' || *p == '\t')) {
      ++p;
      space = true;
    }
    if (p == end) break;
    const char c = *p;
    if (c == '\n' || c == ';') {
      ++p;
      ++count;
      last_kind_ = c == ';' ? Kind::kPunct : Kind::kNewline;
      last_punct_ = c == ';' ? c : 0;
      space = c == '\n';
      line_ += c == '\n';
      step = Step::kRowEnd;
      break;
    }
    // A sign starts a number after a blank or where no value stands before it.
    if (!is_digit(c)) {
      if (p + 1 == end) break;
      const char next = p[1];
      const bool sign = (c == '-' || c == '+') && (space || !value_before);
      if (!(c == '.' ? is_digit(next) : sign && (is_digit(next) || next == '.'))) break;
    }
    double value = 0.0;
    const char* read = read_double(p + (c == '+'), end, value);
    if (read == nullptr || !(std::fabs(value) <= DBL_MAX)) break;
    if (read < end && kJoinsNumber.at[static_cast<unsigned char>(*read)]) break;
    p = read;
    ++count;
    last_kind_ = Kind::kNumber;
    value_before = true;
    space = false;
    if (in_row++ == 0) line = line_;
    values.push_back(value);
  }
  k_ = static_cast<std::size_t>(p - begin);
  count_ = count;
  space_before_ = space;
  return step;
}

Lexeme MatpowerLexer::next() {
  if (!error_.empty()) throw Error(ErrorKind::kBadInput, error_);
  if (pending_newlines_ > 0) {
    --pending_newlines_;
    return {Kind::kNewline, std::string_view(), pending_line_++};
  }
  const std::size_t size = text_.size();
  while (k_ < size) {
    if (count_ > kLargestCaseWords)
      fail(line_, "more values than any case file holds (over " + std::to_string(kLargestCaseWords) + ")");
    const char c = text_[k_];
    if (c == '\n') {
      ++k_;
      return emit(Kind::kNewline, k_, line_++);
    }
    if (is_blank(c)) {
      ++k_;
      space_before_ = true;
      continue;
    }
    if (c == '%') {
      // %{ alone on its line opens a block comment that %} alone closes; its
      // lines' ends are tokens like any other.
      const bool block = text_.compare(k_, 2, "%{") == 0 && alone_on_line(text_, k_, 2);
      while (k_ < size && text_[k_] != '\n') ++k_;
      long long newlines = 0;
      while (block && k_ < size) {
        ++k_;
        ++newlines;
        const std::size_t start = k_;
        while (k_ < size && text_[k_] != '\n') ++k_;
        if (closes_block(text_.substr(start, k_ - start))) break;
      }
      if (newlines == 0) continue;
      count_ += static_cast<std::size_t>(newlines);
      last_kind_ = Kind::kNewline;
      pending_line_ = line_ + 1;
      pending_newlines_ = newlines - 1;
      line_ += newlines;
      return {Kind::kNewline, std::string_view(), pending_line_ - 1};
    }
    if (text_.compare(k_, 3, "...") == 0) {  // the statement goes on in the next line
      while (k_ < size && text_[k_] != '\n') ++k_;
      if (k_ < size) ++k_, ++line_;
      space_before_ = true;
      continue;
    }
    const std::size_t start = k_;
    const bool signed_number = brackets_ > 0 && (c == '-' || c == '+') && k_ + 1 < size &&
                               (is_digit(text_[k_ + 1]) || text_[k_ + 1] == '.') &&
                               (space_before_ || !previous_is_value());
    if (is_digit(c) || (c == '.' && k_ + 1 < size && is_digit(text_[k_ + 1])) || signed_number) {
      // The usual number converted as it passes; any other goes the long
      // way, to parse_decimal.
      double value = 0.0;
      if (const std::size_t end = plain_number_end(value)) {
        k_ = end;
        Lexeme number = emit(Kind::kNumber, start, line_);
        number.converted = true;
        number.value = value;
        return number;
      }
      ++k_;
      while (k_ < size && (is_digit(text_[k_]) || text_[k_] == '.')) ++k_;
      if (k_ < size && (text_[k_] == 'e' || text_[k_] == 'E')) {
        ++k_;
        if (k_ < size && (text_[k_] == '+' || text_[k_] == '-')) ++k_;
        while (k_ < size && is_digit(text_[k_])) ++k_;
      }
      // Inside a matrix, a byte that no token takes joined to a number makes
      // the field one bad number, so that its message shows the whole field.
      if (brackets_ > 0 && k_ < size && is_stray(text_[k_]))
        while (k_ < size && (is_stray(text_[k_]) || is_digit(text_[k_]) || text_[k_] == '.')) ++k_;
      return emit(Kind::kNumber, start, line_);
    }
    if (is_name_start(c)) {
      while (k_ < size && is_name_char(text_[k_])) ++k_;
      return emit(Kind::kName, start, line_);
    }
    if (c == '\'' && !(previous_is_value() && !space_before_)) {
      ++k_;
      for (;;) {
        if (k_ >= size || text_[k_] == '\n') fail(line_, "a string without its closing quote");
        if (text_[k_] == '\'') {
          if (k_ + 1 < size && text_[k_ + 1] == '\'') {
            k_ += 2;
            continue;
          }
          break;
        }
        ++k_;
      }
      Lexeme string = emit(Kind::kString, start + 1, line_);
      ++k_;  // the closing quote
      return string;
    }
    if (c == '[' || c == '{') ++brackets_;
    if ((c == ']' || c == '}') && brackets_ > 0) --brackets_;
    ++k_;
    return emit(Kind::kPunct, start, line_);
  }
  return {Kind::kEnd, std::string_view(), line_};
}

void MatpowerLexer::check_rest() {
  while (next().kind != Kind::kEnd) {
  }
}

}  // namespace windflow
