#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/terminal.h"

namespace windflow {
namespace {

std::string lower_case(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

bool names_utf8(const std::string& codeset) {
  const std::string lower = lower_case(codeset);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// GBK and the sets it extends or that extend it: GBK text shows as it is.
bool names_gbk(const std::string& codeset) {
  const std::string lower = lower_case(codeset);
  for (const char* name : {"gbk", "gb18030", "gb2312", "euc-cn", "euccn", "cp936"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

// The C (or POSIX) locale's codeset is ASCII alone, which shows no Chinese at
// all; a terminal that Docker, SSH or cron leave in it shows UTF-8.
bool names_ascii(const std::string& codeset) {
  const std::string lower = lower_case(codeset);
  return lower.empty() || lower == "ansi_x3.4-1968" || lower == "ascii" || lower == "us-ascii";
}

// The character set of the user's locale, as iconv names it, asked of the C
// library and put back at once: the programs keep the C locale, whose decimal
// point and character classes every number and message assumes.  A locale the
// system does not have is told by its name (LC_ALL, else LC_CTYPE, else LANG):
// the part after its '.', or for a Chinese locale without one GBK.
std::string locale_codeset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string kept = current ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = nl_langinfo(CODESET);
  } else {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(variable);
      if (!value || !*value) continue;
      const std::string name = value;
      const std::size_t dot = name.find('.');
      if (dot != std::string::npos) codeset = name.substr(dot + 1, name.find('@') - dot - 1);
      else if (name.rfind("zh_CN", 0) == 0 || name.rfind("zh_SG", 0) == 0) codeset = "GBK";
      break;
    }
  }
  std::setlocale(LC_CTYPE, kept.c_str());
  return names_ascii(codeset) ? "UTF-8" : codeset;
}

// The length of the character at `text` in the program's encoding, to step
// over one that the terminal's encoding has not.
std::size_t character_length(const char* text, std::size_t size, ProgramText encoding) {
  const unsigned char c = static_cast<unsigned char>(*text);
  std::size_t length = 1;
  if (encoding == ProgramText::kGbk) {
    const unsigned char trail = size > 1 ? static_cast<unsigned char>(text[1]) : 0;
    length = c >= 0x81 && c <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
  } else {
    length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
  }
  return length < size ? length : size;
}

class PosixTerminal : public Terminal {
 public:
  PosixTerminal(iconv_t to_terminal, ProgramText program_text, StandardStream stream)
      : to_terminal_(to_terminal), program_text_(program_text), stream_(stream) {}
  ~PosixTerminal() override { iconv_close(to_terminal_); }

  bool write(const char* text, std::size_t size) override {
    converted_.resize(size * 2 + 16);
    char* in = const_cast<char*>(text);
    std::size_t in_left = size;
    char* out = converted_.data();
    std::size_t out_left = converted_.size();
    while (in_left > 0) {
      if (iconv(to_terminal_, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) break;  // cannot happen: two bytes out for every byte in suffice
      // A character the terminal's encoding has not, or bytes that are none.
      const std::size_t skipped = errno == EILSEQ ? character_length(in, in_left, program_text_) : in_left;
      *out++ = '?';
      --out_left;
      in += skipped;
      in_left -= skipped;
    }
    const std::size_t length = converted_.size() - out_left;
    return write_to_standard_stream(stream_, converted_.data(), length);
  }

  bool flush() override { return true; }  // nothing is kept back

 private:
  iconv_t to_terminal_;
  ProgramText program_text_;
  StandardStream stream_;
  std::string converted_;
};

}  // namespace

bool is_terminal(StandardStream stream) {
  return ::isatty(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

std::unique_ptr<Terminal> open_terminal(StandardStream stream, ProgramText program_text) {
  const std::string codeset = locale_codeset();
  const bool utf8 = names_utf8(codeset);
  if (program_text == ProgramText::kUtf8 ? utf8 : names_gbk(codeset)) return nullptr;
  const char* from = program_text == ProgramText::kUtf8 ? "UTF-8" : "GBK";
  // A character set iconv does not know is shown UTF-8, as most terminals are.
  iconv_t converter = iconv_open(utf8 ? "UTF-8" : codeset.c_str(), from);
  if (converter == reinterpret_cast<iconv_t>(-1) && program_text == ProgramText::kGbk) converter = iconv_open("UTF-8", from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<PosixTerminal>(converter, program_text, stream);
}

}  // namespace windflow
