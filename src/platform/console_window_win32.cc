#include "platform/console_window.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>

namespace windflow {
namespace {

bool is_console(DWORD which) {
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The last part of a path, from after its last separator.
const wchar_t* file_part(const wchar_t* path) {
  const wchar_t* part = path;
  for (const wchar_t* c = path; *c; ++c)
    if (*c == L'\\' || *c == L'/' || *c == L':') part = c + 1;
  return part;
}

bool same_ignoring_case(const wchar_t* a, const wchar_t* b, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (std::towlower(a[k]) != std::towlower(b[k])) return false;
  return true;
}

// A console that Windows opened for this program: the title it gave it (the
// lpTitle of the program's start, else the program's file) is the program's
// file, with or without ".exe", or the shortcut's it was started from.
bool console_made_for_program() {
  STARTUPINFOW start{};
  start.cb = sizeof start;
  GetStartupInfoW(&start);
  if (start.dwFlags & STARTF_TITLEISLINKNAME) return true;
  wchar_t title[MAX_PATH + 1] = {};
  wchar_t module[MAX_PATH + 1] = {};
  if (GetConsoleOriginalTitleW(title, MAX_PATH) == 0 || GetModuleFileNameW(nullptr, module, MAX_PATH) == 0) return false;
  const wchar_t* titled = file_part(title);
  const wchar_t* program = file_part(module);
  const std::size_t length = std::wcslen(titled);
  const std::size_t full = std::wcslen(program);
  const bool without_exe = full > 4 && length == full - 4 && same_ignoring_case(program + length, L".exe", 4);
  return (length == full || without_exe) && same_ignoring_case(titled, program, length);
}

}  // namespace

bool console_closes_with_program() {
  // A console opened by a command prompt counts the prompt too.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  return is_console(STD_INPUT_HANDLE) && is_console(STD_OUTPUT_HANDLE) && console_made_for_program();
}

void wait_for_enter() {
  // The console itself, not standard input, whose buffer may hold the rest of
  // a line read before.
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  FlushConsoleInputBuffer(input);
  wchar_t typed[256];
  DWORD count = 0;
  // Line input: each read returns once Enter is pressed, with its CR LF.
  while (ReadConsoleW(input, typed, 256, &count, nullptr) && count > 0) {
    bool enter = false;
    for (DWORD k = 0; k < count; ++k) enter = enter || typed[k] == L'\r' || typed[k] == L'\n';
    if (enter) break;
  }
  CloseHandle(input);
}

}  // namespace windflow
