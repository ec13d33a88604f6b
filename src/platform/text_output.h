// Where a program's text goes, without a stream: the console
// (platform/console_output.h), a file being written (platform/output_file.h),
// or a string.
#pragma once

#include <cstddef>
#include <string>

namespace windflow {

class TextOutput {
 public:
  virtual void write(const char* data, std::size_t size) = 0;
  void write(const std::string& text) { write(text.data(), text.size()); }

 protected:
  ~TextOutput() = default;
};

// Keeps what it is given.
class StringOutput : public TextOutput {
 public:
  using TextOutput::write;
  void write(const char* data, std::size_t size) override { text.append(data, size); }
  std::string text;
};

// Drops what it is given.
class NullOutput : public TextOutput {
 public:
  using TextOutput::write;
  void write(const char*, std::size_t) override {}
};

}  // namespace windflow
