#include "platform/console_text.h"

#include "platform/console_output.h"
#include "platform/terminal.h"

namespace windflow {

std::size_t whole_characters(const char* text, std::size_t size, ProgramText encoding) {
  const auto byte = [text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  if (encoding == ProgramText::kGbk) {
    // A lead byte takes the next byte with it, whatever that is; only the
    // start tells lead bytes from trail bytes, so the scan starts there.
    std::size_t k = 0;
    while (k < size) {
      const bool lead = byte(k) >= 0x81 && byte(k) <= 0xFE;
      if (lead && k + 1 == size) return k;
      k += lead ? 2 : 1;
    }
    return size;
  }
  // UTF-8: the last lead byte among the last four, and whether all of its
  // sequence has arrived.
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const unsigned char c = byte(size - back);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;  // no lead byte: nothing to wait for
}

void use_terminal_encoding(ProgramText program_text) {
  static bool set = false;
  if (set) return;
  set = true;
  for (const StandardStream stream : {StandardStream::kOutput, StandardStream::kError}) {
    if (!is_terminal(stream)) continue;
    ConsoleOutput& console = stream == StandardStream::kOutput ? standard_output() : standard_error();
    console.hand_on_each_line();
    if (std::unique_ptr<Terminal> terminal = open_terminal(stream, program_text))
      console.convert(std::move(terminal), program_text);
  }
}

}  // namespace windflow
