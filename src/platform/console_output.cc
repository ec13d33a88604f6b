/*
 * Collects written text in kept_ and passes it on through hand_over, to the standard stream or,
 * once one is set, through a converting terminal. A write does so when output goes at once, a
 * block is full or a line has ended; flush and finish do so regardless. Bytes of an unfinished
 * character stay in kept_ until later writes complete them.
 */
#include "platform/console_output.h"

#include <cstring>

namespace windflow {

ConsoleOutput::ConsoleOutput(StandardStream stream) : stream_(stream), at_once_(stream == StandardStream::kError) {
  if (!at_once_) kept_.reserve(kBlockBytes);
}

ConsoleOutput::ConsoleOutput(std::unique_ptr<Terminal> terminal, ProgramText program_text)
    : stream_(StandardStream::kOutput), at_once_(false), terminal_(std::move(terminal)), program_text_(program_text) {}

void ConsoleOutput::write(const char* data, std::size_t size) {
  kept_.append(data, size);
  if (at_once_ || kept_.size() >= kBlockBytes || (each_line_ && std::memchr(data, '\n', size) != nullptr)) hand_over();
}

bool ConsoleOutput::hand_over() {
  const std::size_t whole = terminal_ ? whole_characters(kept_.data(), kept_.size(), program_text_) : kept_.size();
  if (whole == 0) return true;
  const bool written =
      terminal_ ? terminal_->write(kept_.data(), whole) : write_to_standard_stream(stream_, kept_.data(), whole);
  // Erased even after a failed write, so that a console that has gone cannot make kept_ grow.
  kept_.erase(0, whole);
  return written;
}

bool ConsoleOutput::flush() {
  const bool handed = hand_over();
  return (!terminal_ || terminal_->flush()) && handed;
}

void ConsoleOutput::convert(std::unique_ptr<Terminal> terminal, ProgramText program_text) {
  flush();
  terminal_ = std::move(terminal);
  program_text_ = program_text;
}

void ConsoleOutput::finish() {
  flush();
  // Only a terminal leaves bytes here: without one, hand_over takes everything.
  if (kept_.empty()) return;
  kept_.clear();
  if (terminal_) {
    terminal_->write("?", 1);
    terminal_->flush();
  }
}

ConsoleOutput& standard_output() {
  static ConsoleOutput* const output = new ConsoleOutput(StandardStream::kOutput);
  return *output;
}

ConsoleOutput& standard_error() {
  static ConsoleOutput* const error = new ConsoleOutput(StandardStream::kError);
  return *error;
}

}  // namespace windflow
