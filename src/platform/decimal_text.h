// Doubles to and from decimal text through the C++ library where it can,
// the C library where it cannot (libc++ before version 20, the browser
// build's, reads and writes no doubles with std::from_chars and to_chars).
#pragma once

#include <string>

namespace windflow {

// std::from_chars of the double in [first, last): true where it read the
// whole text, within the range of doubles.  False where it did not, and
// where the C++ library cannot; the caller then has the C library's strtod,
// which rounds as correctly, in the "C" locale the programs keep.
bool from_chars_double(const char* first, const char* last, double& value);

// The shortest text that reads back as the same double, as std::to_chars
// writes it: the fewest significant digits, in the fixed form where it is
// no longer than the exponent form.
std::string shortest_text(double value);

}  // namespace windflow
