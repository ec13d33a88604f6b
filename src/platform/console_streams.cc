#include "platform/console_streams.h"

#include <iostream>
#include <streambuf>

#include "platform/console_output.h"

namespace windflow {
namespace {

// Keeps nothing itself: every byte goes to the console's output at once.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(ConsoleOutput& console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    console_.write(&byte, 1);
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize count) override {
    console_.write(s, static_cast<std::size_t>(count));
    return count;
  }

  int sync() override { return console_.flush() ? 0 : -1; }

 private:
  ConsoleOutput& console_;
};

}  // namespace

void route_standard_streams() {
  // Never destroyed: std::cout is flushed once more after every static object is gone.
  static ConsoleBuffer* const output = new ConsoleBuffer(standard_output());
  static ConsoleBuffer* const error = new ConsoleBuffer(standard_error());
  std::cout.rdbuf(output);
  std::cerr.rdbuf(error);
}

}  // namespace windflow
