/*
 * Converts GBK to UTF-8 by way of UTF-16, as the Windows calls convert only between a code page
 * and wide characters.
 */
#include "platform/text.h"

#include <windows.h>

namespace windflow {

std::string utf8_from_gbk(const std::string& gbk) {
  // Code page 936 is GBK.
  const int size = static_cast<int>(gbk.size());
  // Without an output buffer the call returns the length needed, which counts no terminating zero
  // because size is explicit.
  const int wide_size = MultiByteToWideChar(936, 0, gbk.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(936, 0, gbk.data(), size, wide.data(), wide_size);
  const int utf8_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(utf8_size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), utf8_size, nullptr, nullptr);
  return utf8;
}

}  // namespace windflow
