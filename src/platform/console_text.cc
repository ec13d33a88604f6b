#include "platform/console_text.h"

#include <cstring>
#include <iostream>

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

TerminalBuffer::TerminalBuffer(std::unique_ptr<Terminal> terminal, ProgramText program_text)
    : terminal_(std::move(terminal)), program_text_(program_text) {
  setp(block_, block_ + kBlockBytes);
}

TerminalBuffer::~TerminalBuffer() {
  sync();
  // What is left is a character that never got its other bytes.
  if (pptr() != pbase()) terminal_->write("?", 1);
  terminal_->flush();
}

bool TerminalBuffer::hand_over() {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  const std::size_t whole = whole_characters(pbase(), pending, program_text_);
  const bool written = whole == 0 || terminal_->write(pbase(), whole);
  std::memmove(block_, block_ + whole, pending - whole);
  setp(block_, block_ + kBlockBytes);
  pbump(static_cast<int>(pending - whole));
  return written;
}

TerminalBuffer::int_type TerminalBuffer::overflow(int_type c) {
  if (!hand_over()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int TerminalBuffer::sync() { return hand_over() && terminal_->flush() ? 0 : -1; }

namespace {

// The converting buffers of the two streams, and the streams' own, put back at
// the end: std::cout is flushed once more after every static object is gone.
class ConsoleStreams {
 public:
  void convert(std::ostream& stream, StandardStream which, ProgramText program_text) {
    std::unique_ptr<Terminal> terminal = open_terminal(which, program_text, stream.rdbuf());
    if (!terminal) return;
    Slot& slot = which == StandardStream::kOutput ? output_ : error_;
    slot.stream = &stream;
    slot.own = stream.rdbuf();
    slot.converting = std::make_unique<TerminalBuffer>(std::move(terminal), program_text);
    stream.rdbuf(slot.converting.get());
  }

  ~ConsoleStreams() {
    for (Slot* slot : {&output_, &error_}) {
      if (!slot->stream) continue;
      slot->stream->flush();
      slot->stream->rdbuf(slot->own);
      slot->converting.reset();
    }
  }

 private:
  struct Slot {
    std::ostream* stream = nullptr;
    std::streambuf* own = nullptr;
    std::unique_ptr<TerminalBuffer> converting;
  };
  Slot output_;
  Slot error_;
};

}  // namespace

void use_terminal_encoding(ProgramText program_text) {
  static ConsoleStreams streams;
  static bool converting = false;
  if (converting) return;
  converting = true;
  streams.convert(std::cout, StandardStream::kOutput, program_text);
  streams.convert(std::cerr, StandardStream::kError, program_text);
}

}  // namespace windflow
