// Windows only: a path of the program's narrow text as the wide string that
// the system's file functions take (the narrow text is in the ANSI code page).
#pragma once

#include <string>

namespace windflow {

std::wstring wide_path(const std::string& path);

}  // namespace windflow
