#include "platform/console_window.h"

#include <windows.h>

namespace windflow {
namespace {

bool is_console(DWORD which) {
  DWORD mode = 0;
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool console_closes_with_program() {
  // A console opened by a command prompt counts the prompt too.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  return is_console(STD_INPUT_HANDLE) && is_console(STD_OUTPUT_HANDLE);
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
