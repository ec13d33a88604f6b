// Text for a console of 100 columns: a long line broken at blanks.
#pragma once

#include <string>

namespace windflow {

// The widest line the programs print, in columns.
constexpr std::size_t kConsoleColumns = 100;

// `text` as lines of at most `width` characters, broken at blanks; every
// line after the first starts with `indent`.  A word longer than a line
// keeps a line of its own.  No line end after the last line.
std::string wrapped(const std::string& text, const std::string& indent, std::size_t width = kConsoleColumns);

}  // namespace windflow
