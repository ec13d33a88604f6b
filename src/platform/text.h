// Conversion between the program's two text encodings.
#pragma once

#include <string>

namespace windflow {

// GBK (code page 936) bytes as UTF-8; a byte that is not GBK becomes '?'.
std::string utf8_from_gbk(const std::string& gbk);

}  // namespace windflow
