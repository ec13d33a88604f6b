/*
 * Widens a path from the ANSI code page; a failed conversion gives an empty string.
 */
#include "platform/wide_path.h"

#include <windows.h>

namespace windflow {

std::wstring wide_path(const std::string& path) {
  const int size = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  std::wstring text(size > 0 ? static_cast<std::size_t>(size) : 1, L'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, text.data(), size);
  // The length -1 made the count include the terminating zero.
  text.resize(text.size() - 1);
  return text;
}

}  // namespace windflow
