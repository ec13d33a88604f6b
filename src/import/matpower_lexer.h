// The tokens of a MATPOWER case file as they pass: names (mpc.bus is one),
// numbers, strings, punctuation and line ends, each with its line.
// Comments, %{ %} blocks and ... continuations are gone; a continued
// statement's tokens keep the lines they stand on.  Nothing is copied: a
// token's text is a view of the file's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace windflow {

enum class Kind { kName, kNumber, kString, kPunct, kNewline, kEnd };

// A token of the lexer.  A string's text is what stands between its quotes,
// a doubled quote still doubled (string_value() undoes it).  A number of
// the usual form comes converted (as parse_decimal converts its text).
struct Lexeme {
  Kind kind = Kind::kEnd;
  std::string_view text;
  long long line = 0;
  bool converted = false;
  double value = 0.0;
};

// A token that owns its text (a string's value, its doubled quotes undone):
// what the code after the data is run on.
struct Token {
  Kind kind;
  std::string text;
  long long line;
};

std::string string_value(const Lexeme& string);
Token owned(const Lexeme& lexeme);

// Inside [ ] and { } a sign after a blank starts a number ([1 -2] is two
// values); elsewhere it is an operator (a -1 is a subtraction).
class MatpowerLexer {
 public:
  MatpowerLexer(std::string_view text, const std::string& path) : text_(text), path_(path) {}

  // The next token; kEnd at the end, and again at every later call.
  // Throws the bad-input Error, and the same again at every later call.
  Lexeme next();

  // A matrix's usual tokens read in one go: numbers of the usual form
  // followed by no letter go into `values` (`in_row` counts them, `line`
  // gets the line of a row's first) up to the ; or line end that ends the
  // row (taken: kRowEnd), or up to a token that next() must tell (kOther,
  // nothing of it taken).
  enum class Step { kRowEnd, kOther };
  Step matrix_numbers(std::vector<double>& values, std::size_t& in_row, long long& line);

  // Where the next byte to lex stands in the text.
  std::size_t offset() const { return k_; }

  // Lexes the rest of the text for its errors alone: a fault in the file's
  // tokens is told before any fault in what they say, wherever each stands.
  void check_rest();

 private:
  [[noreturn]] void fail(long long line, const std::string& message);
  bool previous_is_value() const;
  Lexeme emit(Kind kind, std::size_t start, long long line);
  // The end of the usual number at k_ converted by from_chars into value,
  // or 0 where it is none.
  std::size_t plain_number_end(double& value) const;

  std::string_view text_;
  const std::string& path_;
  std::size_t k_ = 0;
  long long line_ = 1;
  int brackets_ = 0;  // depth of [ ] and { }
  bool space_before_ = true;
  std::size_t count_ = 0;  // tokens so far, line ends included
  long long pending_newlines_ = 0;  // of a block comment, still to give
  long long pending_line_ = 0;
  Kind last_kind_ = Kind::kNewline;
  char last_punct_ = 0;
  std::string error_;  // the lexical fault, once found
};

}  // namespace windflow
