/*
 * Converts GBK to UTF-8 with iconv, going on after each byte it rejects.
 */
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>

namespace windflow {

std::string utf8_from_gbk(const std::string& gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return gbk;
  std::string in = gbk;
  // A two-byte GBK character takes at most three bytes in UTF-8 and an ASCII byte one, so twice
  // the input is enough.
  std::string out(in.size() * 2 + 16, '\0');
  char* src = in.data();
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  while (src_left > 0) {
    if (iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1)) break;
    // EINVAL means a character cut off at the end of the input.
    if (errno != EILSEQ && errno != EINVAL) break;
    *dst++ = '?';  // a byte that is not GBK
    --dst_left;
    ++src;
    --src_left;
  }
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace windflow
