#include "input/token_reader.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/stream_bytes.h"

namespace windflow {
namespace {

constexpr TextEncoding kMessageEncoding = WINDFLOW_LITERAL_ENCODING;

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
bool is_decimal_text(std::string_view t) {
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

TokenReader::TokenReader(ByteSource& in, std::string source)
    : in_(in), block_(new char[kBlockBytes]), source_(std::move(source)) {
  look_for_byte_order_mark();
}

TokenReader::TokenReader(std::istream& in, std::string source)
    : owned_(std::make_unique<StreamBytes>(in)), in_(*owned_), block_(new char[kBlockBytes]), source_(std::move(source)) {
  look_for_byte_order_mark();
}

TokenReader::~TokenReader() = default;

bool TokenReader::refill() {
  // The end stays the end: a console is not asked again after it.
  const std::size_t got = ended_ ? 0 : in_.read_some(block_.get(), kBlockBytes);
  ended_ = got == 0;
  next_ = block_.get();
  end_ = next_ + got;
  return got > 0;
}

int TokenReader::peek() {
  if (next_ == end_ && !refill()) return EOF;
  return static_cast<unsigned char>(*next_);
}

void TokenReader::look_for_byte_order_mark() {
  // Editors on Windows start a UTF-8 file with EF BB BF.
  const std::string bom = "\xEF\xBB\xBF";
  while (held_.size() < bom.size() && peek() == static_cast<unsigned char>(bom[held_.size()])) held_.push_back(*next_++);
  if (held_ == bom) {
    held_.clear();
    return;
  }
  // Notepad's "Unicode" is UTF-16, every ASCII character beside a NUL byte;
  // its first two bytes tell it.  A console delivers a line at once, so the
  // second byte is there when the first is.
  while (held_.size() < 2 && peek() != EOF) held_.push_back(*next_++);
  if (starts_as_utf16(held_))
    fail_at(1, "文件为 UTF-16 编码（开头的字节为 " + quote_token(held_) + "），读不了：请另存为 ANSI（GBK）或 UTF-8 编码");
}

bool starts_as_utf16(const std::string& first_bytes) {
  if (first_bytes.size() < 2) return false;
  const unsigned char b0 = static_cast<unsigned char>(first_bytes[0]);
  const unsigned char b1 = static_cast<unsigned char>(first_bytes[1]);
  const bool byte_order_mark = (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
  return byte_order_mark || ((b0 == 0) != (b1 == 0));
}

int TokenReader::next() {
  int c = EOF;
  if (!held_.empty()) {
    c = static_cast<unsigned char>(held_.front());
    held_.erase(0, 1);
  } else if (next_ != end_ || refill()) {
    c = static_cast<unsigned char>(*next_++);
  }
  if (c == '\r' || (c == '\n' && !after_cr_)) ++line_;
  after_cr_ = c == '\r';
  return c;
}

std::string TokenReader::word(const What& what) {
  LineNumber at = line_;  // the line of the byte next() returns
  int c = next();
  std::size_t blanks = 0;
  while (c != EOF && is_space(c)) {
    if (++blanks > kMaxBlankBytes)
      fail_at(at, what.text() + "前的空白过长：超过 " + std::to_string(kMaxBlankBytes) + " 字节仍未见到数据");
    at = line_;
    c = next();
  }
  // The input ends where its last token stands.
  if (c == EOF) fail_at(token_line_, "缺少" + what.text() + "：已到输入末尾");
  token_line_ = line_;
  token_.clear();
  while (c != EOF && !is_space(c)) {
    if (token_.size() == kMaxTokenBytes)
      fail(what.text() + "过长：超过 " + std::to_string(kMaxTokenBytes) + " 字节仍未结束，开头为 " + quote_token(token_));
    token_.push_back(static_cast<char>(c));
    c = next();
  }
  return token_;
}

int TokenReader::integer(const What& what) {
  word(what);
  if (!is_integer_text(token_)) fail(what.text() + "应为整数，读到 " + quote_token(token_));
  errno = 0;
  const long long value = std::strtoll(token_.c_str(), nullptr, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) fail(what.text() + "超出整数范围，读到 " + quote_token(token_));
  return static_cast<int>(value);
}

double TokenReader::real(const What& what) {
  word(what);
  if (!is_decimal_text(token_)) fail(what.text() + "应为实数，读到 " + quote_token(token_));
  double value = 0.0;
  if (!parse_decimal(token_, value)) fail(what.text() + "超出数值范围，读到 " + quote_token(token_));
  return value;
}

bool parse_decimal(std::string_view text, double& value) {
  if (!is_decimal_text(text)) return false;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const std::from_chars_result read = std::from_chars(first, text.data() + text.size(), value);
  if (read.ec == std::errc() && read.ptr == text.data() + text.size()) return std::isfinite(value);
  value = std::strtod(std::string(text).c_str(), nullptr);
  return std::isfinite(value);
}

void input_error(const std::string& message) { throw Error(ErrorKind::kBadInput, message, kMessageEncoding); }

void TokenReader::fail(const std::string& message) const { fail_at(token_line_, message); }

void TokenReader::fail_at(LineNumber line, const std::string& message) const {
  input_error(source_ + ":" + std::to_string(line) + ": " + message);
}

void require_open(const InputFile& file, const std::string& path) {
  if (file.is_open()) return;
  if (file.error() != 0) input_error(path + ": 无法打开文件（" + std::strerror(file.error()) + "）");
  using file_system::FileKind;
  const char* what = "特殊文件";
  switch (file.kind()) {
    case FileKind::kFolder: what = "文件夹"; break;
    case FileKind::kFifo: what = "命名管道"; break;
    case FileKind::kCharacterDevice: what = "字符设备"; break;
    case FileKind::kBlockDevice: what = "块设备"; break;
    case FileKind::kSocket: what = "套接字"; break;
    case FileKind::kMissing:
    case FileKind::kRegular:
    case FileKind::kOther: break;
  }
  input_error(path + ": 无法打开文件（不是普通文件，而是" + what + "）");
}

namespace {

bool is_gbk_lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool is_gbk_trail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

}  // namespace

std::string quote_token(const std::string& token) {
  constexpr std::size_t kShown = 40;
  static const char kHex[] = "0123456789abcdef";
  std::string shown = "\"";
  std::size_t k = 0;
  while (k < token.size() && k < kShown) {
    const unsigned char c = static_cast<unsigned char>(token[k]);
    if (is_gbk_lead(c) && k + 1 < token.size() && is_gbk_trail(static_cast<unsigned char>(token[k + 1]))) {
      shown.append(token, k, 2);
      k += 2;
      continue;
    }
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
    }
    ++k;
  }
  shown += '"';
  if (k < token.size()) shown.insert(shown.size() - 1, "...") += "（共 " + std::to_string(token.size()) + " 字节）";
  return shown;
}

}  // namespace windflow
