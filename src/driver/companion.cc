/*
 * Helpers that hand failures back as values: folder and file problems become one line of text,
 * with an empty string for success, and text that cannot be converted comes back in part or
 * unchanged. Writing a file rests on OutputFile, whose temporary file replaces the target at
 * commit().
 */
#include "driver/companion.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "driver/output_file.h"

namespace windflow {

// For "--out", the word "--out=a" gives "a" and leaves k alone, while "--out" followed by "a"
// moves k onto the "a", not beyond it. "--output=a" is kOther, and "--out=" is kGiven with an
// empty value.
OptionValue option_value(int argc, char** argv, int& k, const std::string& option, std::string& value) {
  const std::string arg = argv[k];
  if (arg.rfind(option + "=", 0) == 0) {
    value = arg.substr(option.size() + 1);
    return OptionValue::kGiven;
  }
  if (arg != option) return OptionValue::kOther;
  if (k + 1 >= argc) return OptionValue::kMissing;
  value = argv[++k];
  return OptionValue::kGiven;
}

std::string utf8_from_gbk(const std::string& gbk) {
#ifdef _WIN32
  // Code page 936 is GBK.
  const int size = static_cast<int>(gbk.size());
  const int wide_size = MultiByteToWideChar(936, 0, gbk.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(936, 0, gbk.data(), size, wide.data(), wide_size);
  const int utf8_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(utf8_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), utf8_size, nullptr, nullptr);
  return utf8;
#else
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return gbk;
  std::string in = gbk;
  // A two-byte GBK character takes at most three bytes in UTF-8, so twice the input leaves room to
  // spare.
  std::string out(in.size() * 2 + 16, '\0');
  char* src = in.data();
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
    // iconv stops with src at the offending byte, so one byte is replaced and the conversion
    // resumes behind it. EINVAL is a character cut off at the end of the input.
    if (errno != EILSEQ && errno != EINVAL) break;
    *dst++ = '?';  // a byte that is not GBK
    --dst_left;
    ++src;
    --src_left;
  }
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
#endif
}

std::string make_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return folder + ": cannot create the folder: " + error.message();
  return "";
}

// If `write` throws, the OutputFile is destroyed without a commit and the target stays as it was;
// exceptions other than OutputError reach the caller.
std::string write_whole_file(const std::string& path, const std::function<void(std::ostream&)>& write) {
  try {
    OutputFile file(path);
    write(file.stream());
    file.commit();
  } catch (const OutputError& e) {
    return path + " not written: " + e.reason();
  }
  return "";
}

void keep_going_without_console() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace windflow
