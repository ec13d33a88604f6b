#include <windows.h>

#include <string>

#include "platform/terminal.h"

namespace windflow {
namespace {

// GBK is code page 936.
constexpr UINT kGbkCodePage = 936;

// A console window: the text goes to it as UTF-16, which it shows whatever its
// code page, where the bytes of a narrow write would be read in that page.
class WindowsConsole : public Terminal {
 public:
  WindowsConsole(HANDLE console, UINT code_page) : console_(console), code_page_(code_page) {}

  bool write(const char* text, std::size_t size) override {
    const int length = static_cast<int>(size);
    const int wide_length = MultiByteToWideChar(code_page_, 0, text, length, nullptr, 0);
    if (wide_length <= 0) return false;
    wide_.resize(static_cast<std::size_t>(wide_length));
    MultiByteToWideChar(code_page_, 0, text, length, wide_.data(), wide_length);
    const wchar_t* next = wide_.data();
    DWORD left = static_cast<DWORD>(wide_length);
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(console_, next, left, &written, nullptr) || written == 0) return false;
      next += written;
      left -= written;
    }
    return true;
  }

  bool flush() override { return true; }  // WriteConsoleW keeps nothing back

 private:
  HANDLE console_;
  UINT code_page_;
  std::wstring wide_;
};

}  // namespace

namespace {

HANDLE handle_of(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool is_terminal(StandardStream stream) {
  const HANDLE handle = handle_of(stream);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

std::unique_ptr<Terminal> open_terminal(StandardStream stream, ProgramText program_text) {
  return std::make_unique<WindowsConsole>(handle_of(stream), program_text == ProgramText::kGbk ? kGbkCodePage : CP_UTF8);
}

}  // namespace windflow
