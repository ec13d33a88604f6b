// Text as the CSV files write it: every file alike.
#pragma once

#include <string>

namespace windflow {

// A text field of a CSV file: control bytes written \xNN (ESC, BEL, a line
// end: a name never breaks a row or reaches a terminal raw), a leading
// = + - or @ (which a spreadsheet would run as a formula) preceded by ', and
// the field quoted per RFC 4180 where it holds a comma or a quote or has a
// blank at either end.
std::string csv_text(const std::string& text);

}  // namespace windflow
