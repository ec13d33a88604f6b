#include "import/power_case.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "import/cdf_case.h"
#include "import/matpower_case.h"
#include "import/raw_case.h"
#include "input/token_reader.h"
#include "platform/input_file.h"
#include "model/error.h"

namespace windflow {

std::string shown(const std::string& text) {
  constexpr std::size_t kShown = 40;
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t k = 0; k < text.size() && k < kShown; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    // The quote and the backslash are escaped too, so a backslash in the output always begins an
    // escape.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out + (text.size() > kShown ? "...\"" : "\"");
}

void case_error(const std::string& path, long long line, const std::string& message) {
  throw Error(ErrorKind::kBadInput, path + ":" + std::to_string(line) + ": " + message);
}

namespace {

// Whether normalized_case_text would change a byte of the text.
bool needs_normalizing(const std::string& text) {
  return text.compare(0, 3, "\xEF\xBB\xBF") == 0 || text.find('\r') != std::string::npos ||
         text.find('\x1A') != std::string::npos;
}

}  // namespace

std::string normalized_case_text(const std::string& text) {
  const char kCtrlZ = '\x1A';
  std::size_t begin = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::size_t end = text.size();
  // Ctrl-Z at the end, possibly after or before the last line end.
  std::size_t tail = end;
  while (tail > begin && (text[tail - 1] == kCtrlZ || text[tail - 1] == '\r' || text[tail - 1] == '\n')) --tail;
  if (text.find(kCtrlZ, tail) != std::string::npos) {
    std::string kept;
    for (std::size_t k = tail; k < end; ++k)
      if (text[k] != kCtrlZ) kept += text[k];
    return normalized_case_text(text.substr(0, tail) + kept);
  }
  const bool has_lf = text.find('\n', begin) != std::string::npos;
  std::string out;
  out.reserve(end - begin);
  // The runs between CRs as they are.
  for (std::size_t k = begin; k < end;) {
    const std::size_t cr = std::min(text.find('\r', k), end);
    out.append(text, k, cr - k);
    if (cr == end) break;
    if (cr + 1 < end && text[cr + 1] == '\n') {
      // the LF follows
    } else {
      out += has_lf ? '\r' : '\n';  // a CR in a line stays; a file of CR lines gets LF
    }
    k = cr + 1;
  }
  return out;
}

PowerCase read_power_case(const std::string& raw_text, const std::string& path) {
  const bool normalize = needs_normalizing(raw_text);
  const std::string normalized = normalize ? normalized_case_text(raw_text) : std::string();
  const std::string& text = normalize ? normalized : raw_text;
  if (looks_like_raw(text)) return read_raw_case(text, path);
  if (looks_like_cdf(text)) return read_cdf_case(text, path);
  if (looks_like_matpower(text)) return read_matpower_case(text, path);
  case_error(path, 1,
             "neither a MATPOWER case file (mpc.bus = [...]), an IEEE Common Data Format file (BUS DATA FOLLOWS) "
             "nor a PSS/E RAW file (IC, SBASE, REV on its first line)");
}

std::string read_case_bytes(const std::string& path) {
  InputFile file(path);
  require_open(file, path, Language::kEnglish);
  // Read straight into the text, room for the whole file made at once (its
  // size as the folder tells it, and a byte more to meet the end), and
  // doubled where the file has grown since.
  std::error_code unknown;
  const std::uintmax_t told = std::filesystem::file_size(path, unknown);
  std::string text(unknown || told > kLargestCaseBytes ? std::size_t{1} << 16 : static_cast<std::size_t>(told) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == text.size()) text.resize(2 * size);
    const std::size_t got = file.read_some(&text[size], text.size() - size);
    if (got == 0) break;
    size += got;
    if (size > kLargestCaseBytes) throw Error(ErrorKind::kBadInput, path + ": larger than any case file (over 16 MiB)");
  }
  text.resize(size);
  // What Windows' Notepad saves as "Unicode" reads as bytes beside NULs.
  if (starts_as_utf16(text.substr(0, 2))) refuse_utf16(path, text, Language::kEnglish);
  return text;
}

PowerCase read_power_case_file(const std::string& path) { return read_power_case(read_case_bytes(path), path); }

}  // namespace windflow
