// Numbers as the programs write them, in their files and on the console: one
// function for each form, and one rule for the sign of zero in all of them:
// a number whose text reads as zero has no minus sign ("-0" and "-0.000"
// never appear; -1e-300 keeps its sign, it reads as no zero).
#pragma once

#include <string>

namespace windflow {

// `digits` significant digits, in the shorter of the fixed and the exponent
// forms, without trailing zeros (printf's %.*g): the files' figures have 12.
std::string significant(double value, int digits = 12);

// `decimals` digits after the point (printf's %.*f), however large the
// number: the console's tables.
std::string fixed(double value, int decimals);

// The same two appended to `out`, for a writer of many figures.
void append_significant(std::string& out, double value, int digits = 12);
void append_fixed(std::string& out, double value, int decimals);

// The shortest text that reads back as the same double.
std::string shortest(double value);
// The same text from printf and strtod alone: shortest() where the C++
// library cannot write doubles with std::to_chars (the browser build's).
std::string shortest_from_printf(double value);

}  // namespace windflow
