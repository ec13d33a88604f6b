// The tokens of a MATPOWER case file: names (mpc.bus is one), numbers,
// strings, punctuation and line ends, each with its line.  Comments, %{ %}
// blocks and ... continuations are gone; a continued statement's tokens keep
// the lines they stand on.
#pragma once

#include <string>
#include <vector>

namespace windflow {

enum class Kind { kName, kNumber, kString, kPunct, kNewline, kEnd };

struct Token {
  Kind kind;
  std::string text;
  long long line;
};

// Inside [ ] and { } a sign after a blank starts a number ([1 -2] is two
// values); elsewhere it is an operator (a -1 is a subtraction).  Throws
// the bad-input Error.
std::vector<Token> matpower_tokens(const std::string& text, const std::string& path);

}  // namespace windflow
