/*
 * Splits case text into one flat list of tokens in a single pass from left to right. The bracket
 * depth, whether a blank came just before, and the token pushed last together settle what a sign
 * or a quote means, so a branch that takes or skips characters has to leave these right. Bad input
 * ends the pass through case_error; otherwise a kEnd token closes the list.
 */
#include "import/matpower_lexer.h"

#include <cctype>

#include "import/power_case.h"

namespace windflow {
namespace {

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Nothing but blanks around text[k, k + length) on its line.
bool alone_on_line(const std::string& text, std::size_t k, std::size_t length) {
  // The search starts at k itself, so text[k] must not be a line end.
  const std::size_t begin = text.rfind('\n', k);
  for (std::size_t p = begin == std::string::npos ? 0 : begin + 1; p < k; ++p)
    if (text[p] != ' ' && text[p] != '\t') return false;
  for (std::size_t p = k + length; p < text.size() && text[p] != '\n'; ++p)
    if (text[p] != ' ' && text[p] != '\t' && text[p] != '\r') return false;
  return true;
}

}  // namespace

std::vector<Token> matpower_tokens(const std::string& text, const std::string& path) {
  std::vector<Token> out;
  out.reserve(text.size() / 3);
  std::size_t k = 0;
  long long line = 1;
  int brackets = 0;  // depth of [ ] and { }
  // True when the last token can stand left of an operator. A line end cannot, so a quote that
  // begins a line opens a string.
  auto previous_is_value = [&out]() {
    if (out.empty()) return false;
    const Token& t = out.back();
    return t.kind == Kind::kName || t.kind == Kind::kNumber || t.kind == Kind::kString ||
           (t.kind == Kind::kPunct && (t.text == "]" || t.text == "}" || t.text == ")" || t.text == "'"));
  };
  bool space_before = true;
  while (k < text.size()) {
    if (out.size() > kLargestCaseWords)
      case_error(path, line, "more values than any case file holds (over " + std::to_string(kLargestCaseWords) + ")");
    const char c = text[k];
    if (c == '\n') {
      // The token bears the line it closes; the count goes up afterwards.
      out.push_back({Kind::kNewline, "", line++});
      ++k;
      space_before = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
      ++k;
      space_before = true;
      continue;
    }
    if (c == '%') {
      // %{ alone on its line opens a block comment that %} alone closes.
      const bool block = text.compare(k, 2, "%{") == 0 && alone_on_line(text, k, 2);
      while (k < text.size() && text[k] != '\n') ++k;
      // Each line inside the block still gives a kNewline token. The loop stops in front of the LF
      // after %}, which the main loop then takes; an unclosed block runs to the end of the text.
      while (block && k < text.size()) {
        ++k;
        out.push_back({Kind::kNewline, "", line++});
        const std::size_t start = k;
        while (k < text.size() && text[k] != '\n') ++k;
        const std::string inner = text.substr(start, k - start);
        const std::size_t first = inner.find_first_not_of(" \t\r");
        if (first != std::string::npos && inner.compare(first, 2, "%}") == 0 &&
            inner.find_first_not_of(" \t\r", first + 2) == std::string::npos)
          break;
      }
      continue;
    }
    if (text.compare(k, 3, "...") == 0) {  // the statement goes on in the next line
      while (k < text.size() && text[k] != '\n') ++k;
      // The LF is taken without a kNewline token, but the line still counts.
      if (k < text.size()) ++k, ++line;
      space_before = true;
      continue;
    }
    const std::size_t start = k;
    // [1 -2] gives 1 and -2. [1-2] gives 1, the operator - and 2, as no blank precedes the sign.
    // In [1 - 2] the sign is an operator because no digit or point follows it directly.
    const bool signed_number = brackets > 0 && (c == '-' || c == '+') && k + 1 < text.size() &&
                               (is_digit(text[k + 1]) || text[k + 1] == '.') &&
                               (space_before || !previous_is_value());
    if (is_digit(c) || (c == '.' && k + 1 < text.size() && is_digit(text[k + 1])) || signed_number) {
      ++k;
      while (k < text.size() && (is_digit(text[k]) || text[k] == '.')) ++k;
      if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        while (k < text.size() && is_digit(text[k])) ++k;
      }
      // Inside a matrix, a byte that no token takes (a control or non-ASCII
      // byte) joined to a number makes the field one bad number, so that its
      // message shows the whole field.
      auto stray = [&](char b) { return static_cast<unsigned char>(b) >= 0x80 || (b >= 0 && b < ' ' && b != '\t' && b != '\n' && b != '\r'); };
      if (brackets > 0 && k < text.size() && stray(text[k]))
        while (k < text.size() && (stray(text[k]) || is_digit(text[k]) || text[k] == '.')) ++k;
      out.push_back({Kind::kNumber, text.substr(start, k - start), line});
    } else if (is_name_start(c)) {
      while (k < text.size() && is_name_char(text[k])) ++k;
      out.push_back({Kind::kName, text.substr(start, k - start), line});
    } else if (c == '\'' && !(previous_is_value() && !space_before)) {
      // A quote touching the value before it, as in A', is an operator and goes to the last
      // branch. After a blank, as in [A 'x'], it opens a string, in which '' stands for one quote.
      std::string value;
      ++k;
      for (;;) {
        if (k >= text.size() || text[k] == '\n') case_error(path, line, "a string without its closing quote");
        if (text[k] == '\'') {
          if (k + 1 < text.size() && text[k + 1] == '\'') {
            value += '\'';
            k += 2;
            continue;
          }
          ++k;
          break;
        }
        value += text[k++];
      }
      out.push_back({Kind::kString, value, line});
    } else {
      if (c == '[' || c == '{') ++brackets;
      // The depth stops at 0, so a stray ] does not cancel the next [.
      if ((c == ']' || c == '}') && brackets > 0) --brackets;
      out.push_back({Kind::kPunct, std::string(1, c), line});
      ++k;
    }
    space_before = false;
  }
  out.push_back({Kind::kEnd, "", line});
  return out;
}

}  // namespace windflow
