#include "platform/wrap.h"

namespace windflow {

std::string wrapped(const std::string& text, const std::string& indent, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t room = out.empty() ? width : (width > indent.size() ? width - indent.size() : 1);
    if (text.size() - start <= room) return out + text.substr(start);
    // The last blank that leaves the line within its room, else the first
    // after a word too long for it.  The text's own blanks are kept (a path
    // may hold two in a row): only the blank at a break goes.
    std::size_t blank = text.rfind(' ', start + room);
    if (blank == std::string::npos || blank <= start) blank = text.find(' ', start + room);
    if (blank == std::string::npos) return out + text.substr(start);
    out += text.substr(start, blank - start) + "\n" + indent;
    start = blank + 1;
  }
}

}  // namespace windflow
