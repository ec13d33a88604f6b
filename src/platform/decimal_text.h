// A decimal number's text read as a double, as std::from_chars reads it.
#pragma once

namespace windflow {

// The number at the start of [first, last) in std::from_chars's general
// form ([-]digits[.digits][e[+-]digits], a point with digits on one side at
// least): the end of its text, with its value; nullptr where no number
// starts there or its value is beyond the range of doubles.  std::from_chars
// itself where the C++ library reads doubles so, else read_double_by_strtod.
const char* read_double(const char* first, const char* last, double& value);

// The same through the C library's strtod, which rounds as correctly (in the
// "C" locale the programs keep), for a C++ library without std::from_chars
// for doubles (the browser build's, libc++ before version 20).  Decimal
// numbers only: no inf or nan, no hexadecimal.
const char* read_double_by_strtod(const char* first, const char* last, double& value);

}  // namespace windflow
