// A decimal number's text read by the C++ library, where it can.
#pragma once

namespace windflow {

// std::from_chars of the double in [first, last): true where it read the
// whole text, within the range of doubles.  False where it did not, and
// where the C++ library cannot read doubles so (libc++ before version 20,
// the browser build's); the caller then has the C library's strtod, which
// rounds as correctly, in the "C" locale the programs keep.
bool from_chars_double(const char* first, const char* last, double& value);

}  // namespace windflow
