// Long console lines broken at blanks, each within the width, nothing lost.
#include "platform/wrap.h"

#include <gtest/gtest.h>

namespace windflow {
namespace {

TEST(Wrapped, BreaksAtBlanksWithinTheWidth) {
  struct Case {
    const char* text;
    const char* indent;
    std::size_t width;
    const char* expected;
  };
  const Case cases[] = {
      {"short enough", "  ", 20, "short enough"},
      {"exactly twenty chars", "  ", 20, "exactly twenty chars"},
      {"note: one two three four five", "      ", 16, "note: one two\n      three four\n      five"},
      // A word longer than the line keeps a line of its own.
      {"a /very/long/path/to/a/case.m here", "  ", 10, "a\n  /very/long/path/to/a/case.m\n  here"},
      // Two blanks inside a path are the path's own.
      {"wrote my  folder/x.txt and more", "", 22, "wrote my  folder/x.txt\nand more"},
      {"", "  ", 10, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapped(c.text, c.indent, c.width), c.expected) << c.text;
}

}  // namespace
}  // namespace windflow
