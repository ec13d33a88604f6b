// Reading the white-space separated tokens of the input files and of the
// console, with the line of every token for error messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "model/error.h"
#include "platform/byte_source.h"
#include "platform/input_file.h"

namespace windflow {

// The language of the readers' messages: windflow's is Chinese, the
// companion programs' English.
enum class Language { kChinese, kEnglish };

// One message in both languages, for the reader to choose from.
inline const std::string& in(Language language, const std::string& chinese, const std::string& english) {
  return language == Language::kChinese ? chinese : english;
}

// Bad input that stops the run: an Error of kind kBadInput whose message is
// complete, in the form "source:line: what is wrong", naming the offending
// token or value.  A Chinese text is GBK where the compiler stores this
// library's literals so (g++ with -fexec-charset=GBK), UTF-8 otherwise; an
// English one is UTF-8 (its tokens are quoted as UTF-8).
[[noreturn]] void input_error(const std::string& message, Language language = Language::kChinese);

// No label or number of a real input file comes near this; a longer token
// (a binary file, an endless pipe at the console) stops the reading at once.
constexpr std::size_t kMaxTokenBytes = std::size_t{1} << 20;

// Nor does this much white space stand before a value: input that makes no
// progress (`yes '' | windflow`) stops here.
constexpr std::size_t kMaxBlankBytes = std::size_t{1} << 20;

// Line numbers of the messages: an input may have more lines than 32 bits count.
using LineNumber = std::int64_t;

// A record of a file as a message names it: the second bus is "第 2 个节点",
// "bus 2".
struct Record {
  const char* chinese;  // what follows the ordinal: "个节点"
  const char* english;  // what precedes the number: "bus"
  int number;
  std::string text(Language language) const;
};

// What a value is, for the message that names it: its own name in both
// languages ("的有功负荷", "the active load") and the record it belongs to,
// joined only when a message needs them ("第 2 个节点的有功负荷", "the active
// load of bus 2"), so that reading builds no text.
class What {
 public:
  // A name in Chinese alone: windflow's console, which speaks nothing else.
  What(const char* chinese) : chinese_(chinese), english_(chinese) {}  // NOLINT: a name alone reads naturally
  What(const char* chinese, const char* english) : chinese_(chinese), english_(english) {}
  What(const Record& record, const char* chinese, const char* english)
      : record_(&record), chinese_(chinese), english_(english) {}
  std::string text(Language language) const;

 private:
  const Record* record_ = nullptr;
  const char* chinese_;
  const char* english_;
};

class TokenReader {
 public:
  // `source` names the input in messages: a file name, or the console.  A
  // UTF-8 byte order mark at the very start is skipped; UTF-16 is refused
  // with the bad-input Error.  A line ends at LF, CR LF or CR alone (a file
  // saved by an old Mac editor).  Its messages are in `language`.
  TokenReader(ByteSource& in, std::string source, Language language = Language::kChinese);
  // The same from a stream (platform/stream_bytes.h).
  TokenReader(std::istream& in, std::string source, Language language = Language::kChinese);
  ~TokenReader();
  TokenReader(const TokenReader&) = delete;
  TokenReader& operator=(const TokenReader&) = delete;

  // Each reads the next token; `what` names the expected value for the message
  // given when the input has ended or the token is not of the expected form.
  std::string word(const What& what);
  int integer(const What& what);  // decimal digits with optional sign, 32 bits
  double real(const What& what);  // decimal notation, finite

  LineNumber line() const { return token_line_; }  // line of the last token read
  const std::string& token() const { return token_; }
  Language language() const { return language_; }
  // The last token as messages quote it.
  std::string quoted() const;

  // Throws the bad-input Error at the line of the last token.
  [[noreturn]] void fail(const std::string& message) const;
  [[noreturn]] void fail_at(LineNumber line, const std::string& message) const;
  // The same with the message in the reader's language.
  [[noreturn]] void fail(const std::string& chinese, const std::string& english) const {
    fail(in(language_, chinese, english));
  }
  [[noreturn]] void fail_at(LineNumber line, const std::string& chinese, const std::string& english) const {
    fail_at(line, in(language_, chinese, english));
  }

 private:
  void look_for_byte_order_mark();
  int next();  // the next byte, or EOF; counts the line ends
  int peek();  // the next byte, or EOF, left for next() (not counted)
  bool refill();

  std::unique_ptr<ByteSource> owned_;  // a stream's bytes
  ByteSource& in_;
  // The bytes read and not yet taken, in blocks as the source gives them.
  // Small enough to come from the heap the program has already.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 14;
  std::unique_ptr<char[]> block_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;
  std::string source_;
  Language language_;
  std::string token_;
  std::string held_;  // bytes read at the start that were not a byte order mark
  LineNumber line_ = 1;  // line of the next character
  bool after_cr_ = false;  // the last byte was a CR: an LF now ends no further line
  LineNumber token_line_ = 1;
};

// Whether the first two bytes of a file are UTF-16's: its byte order mark
// (FF FE or FE FF), or a NUL byte beside one that is not (an ASCII character).
bool starts_as_utf16(const std::string& first_bytes);

// The refusal of such a file, at its line 1, with the advice to save it anew.
[[noreturn]] void refuse_utf16(const std::string& source, const std::string& first_bytes, Language language);

// Decimal notation with optional sign, point and exponent, and a finite value;
// false for anything else.
bool parse_decimal(std::string_view text, double& value);

// An input file, opened for reading as bytes (the readers take CR as white
// space, and on Windows a text-mode stream would end the file at a stray
// Ctrl-Z byte) only where it is a regular file.  Throws the bad-input Error
// naming the file where it did not open: what the system said, or what
// stands there instead of a regular file (a FIFO, a device, a folder).
void require_open(const InputFile& file, const std::string& path, Language language = Language::kChinese);

// A token as it appears in a message: quoted, every byte that is neither
// printable ASCII nor part of a character of the message's encoding (GBK for
// windflow's Chinese, UTF-8 for English) written as \xNN (so NUL, control
// bytes and stray bytes show as what they are), and cut short when long.
std::string quote_token(const std::string& token, Language language = Language::kChinese);

}  // namespace windflow
