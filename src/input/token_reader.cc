#include "input/token_reader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace windflow {
namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [+-]? digits
bool is_integer_text(const std::string& t) {
  std::size_t k = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  if (k == t.size()) return false;
  for (; k < t.size(); ++k)
    if (!is_digit(t[k])) return false;
  return true;
}

// [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
bool is_decimal_text(const std::string& t) {
  std::size_t k = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  std::size_t mantissa_digits = 0;
  while (k < t.size() && is_digit(t[k])) ++k, ++mantissa_digits;
  if (k < t.size() && t[k] == '.') {
    ++k;
    while (k < t.size() && is_digit(t[k])) ++k, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
    ++k;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    std::size_t exponent_digits = 0;
    while (k < t.size() && is_digit(t[k])) ++k, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return k == t.size();
}

}  // namespace

TokenReader::TokenReader(std::istream& in, std::string source) : in_(in), source_(std::move(source)) {}

std::string TokenReader::word(const std::string& what) {
  int c = in_.get();
  while (c != EOF && is_space(c)) {
    if (c == '\n') ++line_;
    c = in_.get();
  }
  if (in_.bad()) fail_at(line_, "读取失败");
  // The input ends where its last token stands.
  if (c == EOF) fail_at(token_line_, "缺少" + what + "：已到输入末尾");
  token_line_ = line_;
  token_.clear();
  while (c != EOF && !is_space(c)) {
    token_.push_back(static_cast<char>(c));
    c = in_.get();
  }
  if (in_.bad()) fail_at(line_, "读取失败");
  if (c == '\n') ++line_;
  return token_;
}

int TokenReader::integer(const std::string& what) {
  word(what);
  if (!is_integer_text(token_)) fail(what + "应为整数，读到 " + quoted(token_));
  errno = 0;
  const long long value = std::strtoll(token_.c_str(), nullptr, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) fail(what + "超出整数范围，读到 " + quoted(token_));
  return static_cast<int>(value);
}

double TokenReader::real(const std::string& what) {
  word(what);
  if (!is_decimal_text(token_)) fail(what + "应为实数，读到 " + quoted(token_));
  double value = 0.0;
  if (!parse_decimal(token_, value)) fail(what + "超出数值范围，读到 " + quoted(token_));
  return value;
}

bool parse_decimal(const std::string& text, double& value) {
  if (!is_decimal_text(text)) return false;
  value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value);
}

void TokenReader::fail(const std::string& message) const { fail_at(token_line_, message); }

void TokenReader::fail_at(int line, const std::string& message) const {
  throw InputError(source_ + ":" + std::to_string(line) + ": " + message);
}

void open_input(std::ifstream& file, const std::string& path) {
  errno = 0;
  file.open(path, std::ios::in);
  if (!file.is_open()) {
    const int error = errno;
    throw InputError(path + ": 无法打开文件" + (error != 0 ? std::string("（") + std::strerror(error) + "）" : ""));
  }
}

std::string quoted(const std::string& token) {
  constexpr std::size_t kShown = 40;
  if (token.size() <= kShown) return "\"" + token + "\"";
  // Cut after a whole character: a GBK lead byte (0x81..0xFE) takes the next byte with it.
  std::size_t k = 0;
  while (k < kShown) k += (static_cast<unsigned char>(token[k]) >= 0x81 && k + 1 < token.size()) ? 2 : 1;
  return "\"" + token.substr(0, k) + "...\"（共 " + std::to_string(token.size()) + " 字节）";
}

}  // namespace windflow
