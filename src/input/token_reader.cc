/*
 * Turns raw input bytes into checked tokens and numbers, and builds the messages that refuse bad
 * input. A reader's constructor looks at the first bytes for an encoding mark; after that,
 * integer() and real() call word(), which takes bytes one at a time from next(), which in turn
 * calls refill() when the block is used up. The token and its line stay in the reader, so a caller
 * can still quote them or fail at that line after a value has been converted. Errors from the
 * reader and from the file-opening check end in input_error(), which throws.
 */
#include "input/token_reader.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/decimal_text.h"
#include "platform/stream_bytes.h"

namespace windflow {
namespace {

constexpr TextEncoding kMessageEncoding = WINDFLOW_LITERAL_ENCODING;

// Takes an int so that the result of next() can be tested directly. CR is in the set, so the CR of
// a CR LF ending never becomes part of a token.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [+-]? digits
bool is_integer_text(const std::string& t) {
  std::size_t k = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  // Refuses the empty text (0 == 0) and a sign alone (1 == 1).
  if (k == t.size()) return false;
  for (; k < t.size(); ++k)
    if (!is_digit(t[k])) return false;
  return true;
}

// [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
bool is_decimal_text(std::string_view t) {
  std::size_t k = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  // Counted on both sides of the point together, so "5." and ".5" pass while "." and "+." are
  // refused below.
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
  // Anything left over refuses the text: "1.5x" stops at k = 3 of 4. "inf", "nan" and "0x10",
  // which strtod would take, also fail in this function.
  return k == t.size();
}

}  // namespace

std::string Record::text(Language language) const {
  const std::string k = std::to_string(number);
  return language == Language::kChinese ? "第 " + k + " " + chinese : std::string(english) + " " + k;
}

// The record is borrowed through a pointer, so the caller's Record must still be alive when this
// is called.
std::string What::text(Language language) const {
  if (language == Language::kChinese) return record_ ? record_->text(language) + chinese_ : std::string(chinese_);
  return record_ ? std::string(english_) + " of " + record_->text(language) : std::string(english_);
}

TokenReader::TokenReader(ByteSource& in, std::string source, Language language)
    : in_(in), block_(new char[kBlockBytes]), source_(std::move(source)), language_(language) {
  look_for_byte_order_mark();
}

// in_ refers to the object owned_ holds; this works because owned_ is declared before in_ and is
// therefore initialised first.
TokenReader::TokenReader(std::istream& in, std::string source, Language language)
    : owned_(std::make_unique<StreamBytes>(in)),
      in_(*owned_),
      block_(new char[kBlockBytes]),
      source_(std::move(source)),
      language_(language) {
  look_for_byte_order_mark();
}

TokenReader::~TokenReader() = default;

// Overwrites the block, so it may be called only once next_ has reached end_. A read of zero bytes
// counts as the end of the input.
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
  // Through unsigned char, a byte 0xFF comes back as 255 and cannot be mistaken for a negative
  // EOF. next() does the same.
  return static_cast<unsigned char>(*next_);
}

// Bytes taken here go into held_ without counting lines; next() hands them out again first and
// counts them then. For input EF BB 41, held_ ends as EF BB, and 41 is still in the block.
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
    refuse_utf16(source_, held_, language_);
}

void refuse_utf16(const std::string& source, const std::string& first_bytes, Language language) {
  // Neither byte order mark forms a character in the message's encoding, so FF FE appears as
  // "\xff\xfe".
  const std::string shown = quote_token(first_bytes.substr(0, 2), language);
  input_error(source + ":1: " +
                  in(language, "文件为 UTF-16 编码（开头的字节为 " + shown + "），读不了：请另存为 ANSI（GBK）或 UTF-8 编码",
                     "the file is UTF-16 (its first bytes are " + shown + "); save it as ANSI (GBK) or UTF-8"),
              language);
}

bool starts_as_utf16(const std::string& first_bytes) {
  if (first_bytes.size() < 2) return false;
  const unsigned char b0 = static_cast<unsigned char>(first_bytes[0]);
  const unsigned char b1 = static_cast<unsigned char>(first_bytes[1]);
  const bool byte_order_mark = (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
  // Exactly one of the two bytes must be NUL: "2" followed by NUL counts as UTF-16, two NUL bytes
  // do not.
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
  // For CR LF the CR raises the count and the LF, seeing after_cr_, does not. The count rises as
  // the line end is taken, so line_ already belongs to the byte that follows.
  if (c == '\r' || (c == '\n' && !after_cr_)) ++line_;
  after_cr_ = c == '\r';
  return c;
}

// Skips white space, then collects bytes up to the next white space or the end. The white-space
// byte that ends the token is consumed too, so line_ may already be one further on; token_line_
// keeps the token's own line.
std::string TokenReader::word(const What& what) {
  LineNumber at = line_;  // the line of the byte next() returns
  int c = next();
  std::size_t blanks = 0;
  while (c != EOF && is_space(c)) {
    if (++blanks > kMaxBlankBytes)
      fail_at(at, what.text(language_) + "前的空白过长：超过 " + std::to_string(kMaxBlankBytes) + " 字节仍未见到数据",
              "more than " + std::to_string(kMaxBlankBytes) + " bytes of white space where " + what.text(language_) +
                  " was expected");
    at = line_;
    c = next();
  }
  // The input ends where its last token stands.
  if (c == EOF)
    fail_at(token_line_, "缺少" + what.text(language_) + "：已到输入末尾", what.text(language_) + " is missing: the input has ended");
  // c is the token's first byte and no line end, so line_ is still the line it stands on.
  token_line_ = line_;
  token_.clear();
  while (c != EOF && !is_space(c)) {
    // Tested before a byte is added: a token of exactly kMaxTokenBytes passes, and one more byte
    // is refused.
    if (token_.size() == kMaxTokenBytes)
      fail(what.text(language_) + "过长：超过 " + std::to_string(kMaxTokenBytes) + " 字节仍未结束，开头为 " + quoted(),
           what.text(language_) + " is longer than " + std::to_string(kMaxTokenBytes) + " bytes, starting " + quoted());
    token_.push_back(static_cast<char>(c));
    c = next();
  }
  return token_;
}

int TokenReader::integer(const What& what) {
  word(what);
  if (!is_integer_text(token_))
    fail(what.text(language_) + "应为整数，读到 " + quoted(), what.text(language_) + " is not an integer: " + quoted());
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would look like a range error.
  errno = 0;
  const long long value = std::strtoll(token_.c_str(), nullptr, 10);
  // Two limits apply: 3000000000 fits a long long but exceeds a 32-bit INT_MAX, while a number too
  // long even for long long is caught by ERANGE.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
    fail(what.text(language_) + "超出整数范围，读到 " + quoted(),
         what.text(language_) + " is beyond the range of integers: " + quoted());
  return static_cast<int>(value);
}

double TokenReader::real(const What& what) {
  word(what);
  if (!is_decimal_text(token_))
    fail(what.text(language_) + "应为实数，读到 " + quoted(), what.text(language_) + " is not a number: " + quoted());
  double value = 0.0;
  // The form was checked above, so a failure here means a value that is not finite, such as 1e999.
  if (!parse_decimal(token_, value))
    fail(what.text(language_) + "超出数值范围，读到 " + quoted(),
         what.text(language_) + " is beyond the range of numbers: " + quoted());
  return value;
}

// The form check comes first and guarantees a non-empty text, which makes text[0] valid. If
// read_double does not stop exactly at the end, strtod converts the whole text again, from a copy
// because a string_view need not end in NUL. On a false result, value may have been changed
// already.
bool parse_decimal(std::string_view text, double& value) {
  if (!is_decimal_text(text)) return false;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  if (read_double(first, text.data() + text.size(), value) == text.data() + text.size()) return std::isfinite(value);
  value = std::strtod(std::string(text).c_str(), nullptr);
  return std::isfinite(value);
}

void input_error(const std::string& message, Language language) {
  throw Error(ErrorKind::kBadInput, message, language == Language::kChinese ? kMessageEncoding : TextEncoding::kUtf8);
}

std::string TokenReader::quoted() const { return quote_token(token_, language_); }

// Uses token_line_, not line_, because word() has read past the token.
void TokenReader::fail(const std::string& message) const { fail_at(token_line_, message); }

void TokenReader::fail_at(LineNumber line, const std::string& message) const {
  input_error(source_ + ":" + std::to_string(line) + ": " + message, language_);
}

void require_open(const InputFile& file, const std::string& path, Language language) {
  if (file.is_open()) return;
  const bool chinese = language == Language::kChinese;
  // A non-zero error is reported in the system's words; with zero, the file was not opened because
  // of its kind, which is named below.
  if (file.error() != 0)
    input_error(path + (chinese ? ": 无法打开文件（" : ": cannot open the file (") + std::strerror(file.error()) +
                    (chinese ? "）" : ")"),
                language);
  using file_system::FileKind;
  // Stays as it is for the kinds that the switch gives no wording of their own.
  const char* what = chinese ? "特殊文件" : "a special file";
  switch (file.kind()) {
    case FileKind::kFolder: what = chinese ? "文件夹" : "a folder"; break;
    case FileKind::kFifo: what = chinese ? "命名管道" : "a named pipe"; break;
    case FileKind::kCharacterDevice: what = chinese ? "字符设备" : "a character device"; break;
    case FileKind::kBlockDevice: what = chinese ? "块设备" : "a block device"; break;
    case FileKind::kSocket: what = chinese ? "套接字" : "a socket"; break;
    case FileKind::kMissing:
    case FileKind::kRegular:
    case FileKind::kOther: break;
  }
  input_error(chinese ? path + ": 无法打开文件（不是普通文件，而是" + what + "）"
                      : path + ": cannot open the file (not a regular file but " + what + ")",
              language);
}

namespace {

bool is_gbk_lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// The range includes the backslash, 0x5C, so a pair has to be recognised as a whole before single
// bytes are escaped.
bool is_gbk_trail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// The length of the whole character of the message's encoding that starts at
// `k`, or 0 where none does (ASCII included).
std::size_t character_at(const std::string& text, std::size_t k, Language language) {
  const unsigned char c = static_cast<unsigned char>(text[k]);
  if (language == Language::kChinese)
    return is_gbk_lead(c) && k + 1 < text.size() && is_gbk_trail(static_cast<unsigned char>(text[k + 1])) ? 2 : 0;
  // UTF-8: a lead byte C2..F4, then continuation bytes 80..BF, shortest form
  // only (no E0 80.., F0 80.., nor surrogates ED A0.., nor beyond F4 8F..).
  std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  // A character cut off by the end of the text is not whole; its bytes are then looked at one by
  // one.
  if (length == 0 || k + length > text.size()) return 0;
  const unsigned char c1 = static_cast<unsigned char>(text[k + 1]);
  const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  // For ED A0 80 the second byte is above 9F, so the result is 0 and the token is quoted as
  // \xed\xa0\x80.
  if (c1 < low || c1 > high) return 0;
  for (std::size_t j = 2; j < length; ++j)
    if ((static_cast<unsigned char>(text[k + j]) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string quote_token(const std::string& token, Language language) {
  constexpr std::size_t kShown = 40;
  static const char kHex[] = "0123456789abcdef";
  std::string shown = "\"";
  std::size_t k = 0;
  // The limit counts bytes of the token, not of the output. A character that starts at byte 39 is
  // still copied whole, so k can end past 40.
  while (k < token.size() && k < kShown) {
    const unsigned char c = static_cast<unsigned char>(token[k]);
    if (const std::size_t length = character_at(token, k, language)) {
      shown.append(token, k, length);
      k += length;
      continue;
    }
    // Escaping these two keeps a quote or backslash in the token distinct from the closing quote
    // and from the \x escapes.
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
  // The dots go inside the closing quote and the size after it: 50 letters give the first 40, then
  // ..." (50 bytes).
  if (k < token.size())
    shown.insert(shown.size() - 1, "...") += (language == Language::kChinese ? "（共 " : " (") +
                                             std::to_string(token.size()) +
                                             (language == Language::kChinese ? " 字节）" : " bytes)");
  return shown;
}

}  // namespace windflow
