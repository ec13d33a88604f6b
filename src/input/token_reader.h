// Reading the white-space separated tokens of the input files and of the
// console, with the line of every token for error messages.
#pragma once

#include <iosfwd>
#include <istream>
#include <stdexcept>
#include <string>

namespace windflow {

// Bad input that stops the run.  The message is complete, in the form
// "source:line: what is wrong", and names the offending token or value.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TokenReader {
 public:
  // `source` names the input in messages: a file name, or the console.
  TokenReader(std::istream& in, std::string source);

  // Each reads the next token; `what` names the expected value for the message
  // given when the input has ended or the token is not of the expected form.
  std::string word(const std::string& what);
  int integer(const std::string& what);  // decimal digits with optional sign, 32 bits
  double real(const std::string& what);  // decimal notation, finite

  int line() const { return token_line_; }  // line of the last token read
  const std::string& token() const { return token_; }

  // Throws an InputError at the line of the last token.
  [[noreturn]] void fail(const std::string& message) const;
  [[noreturn]] void fail_at(int line, const std::string& message) const;

 private:
  std::istream& in_;
  std::string source_;
  std::string token_;
  int line_ = 1;  // line of the next character
  int token_line_ = 1;
};

// Decimal notation with optional sign, point and exponent, and a finite value;
// false for anything else.
bool parse_decimal(const std::string& text, double& value);

// Opens a file for reading; throws an InputError naming it when that fails.
void open_input(std::ifstream& file, const std::string& path);

// A token as it appears in a message: quoted, and cut short when very long.
std::string quoted(const std::string& token);

}  // namespace windflow
