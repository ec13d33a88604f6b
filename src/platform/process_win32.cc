#include "platform/process.h"

#include <io.h>
#include <windows.h>

#include "platform/wide_path.h"

namespace windflow {

ChildRun run_with_input(const std::string& program, const std::string& input, int output_fd) {
  wchar_t found[MAX_PATH];
  const std::wstring file = wide_path(program + ".exe");
  if (SearchPathW(nullptr, file.c_str(), nullptr, MAX_PATH, found, nullptr) == 0) return {ChildOutcome::kNotFound, ""};
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return {ChildOutcome::kDidNotStart, "no pipe"};
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(output_fd));
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = read_end;
  start.hStdOutput = out;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring command = std::wstring(L"\"") + found + L"\"";
  const BOOL started = CreateProcessW(found, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &start, &process);
  CloseHandle(read_end);
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
  if (!started) {
    CloseHandle(write_end);
    return {ChildOutcome::kDidNotStart, ""};
  }
  DWORD written = 0;
  const BOOL sent = WriteFile(write_end, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  CloseHandle(write_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (!sent || written != input.size() || status != 0) return {ChildOutcome::kFailed, ""};
  return {};
}

const char* gnuplot_not_found_message() {
  return "gnuplot was not found on the PATH; install gnuplot for Windows and put it on the PATH for the plot";
}

}  // namespace windflow
