/*
 * Looks a program up on the PATH and runs it with its standard handles redirected. The calling
 * thread writes the input with blocking calls while a second thread drains the errors, so neither
 * pipe can stall the other. The order at the end matters: the input pipe is closed, the process
 * waited for, the reader joined, and only then is the result completed.
 */
#include "platform/process.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/wide_path.h"

namespace windflow {
namespace {

constexpr std::size_t kKeptErrorBytes = 1024;

// "C:\..." or "\\server\...": a folder that does not depend on the current one.
bool is_absolute(const std::string& folder) {
  // "C:\bin" passes, but "C:bin" does not, as it depends on the current folder of that drive;
  // "\bin" also fails, having one separator where a share has two.
  const bool drive = folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
  const bool share = folder.size() >= 2 && (folder[0] == '\\' || folder[0] == '/') && folder[1] == folder[0];
  return drive || share;
}

}  // namespace

// Not SearchPathW, which looks in the program's own folder and the current
// folder before the PATH.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "";
  for (std::size_t from = 0; from <= folders.size();) {
    std::size_t semicolon = folders.find(';', from);
    if (semicolon == std::string::npos) semicolon = folders.size();
    std::string folder = folders.substr(from, semicolon - from);
    from = semicolon + 1;
    // An entry may stand in quotes, which are not part of the folder's name.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
    if (!is_absolute(folder)) continue;
    const char last = folder.back();
    // An entry that ends in a separator, such as "C:\", gets no second one.
    const std::string candidate = folder + (last == '\\' || last == '/' ? "" : "\\") + name + ".exe";
    const DWORD attributes = GetFileAttributesW(wide_path(candidate).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return candidate;
  }
  return "";
}

ChildRun run_with_input(const std::string& path, const std::string& input, int output_fd) {
  const std::wstring program = wide_path(path);
  // Checked beforehand so that a missing program is reported as kNotFound, apart from a failure of
  // CreateProcessW.
  const DWORD attributes = GetFileAttributesW(program.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return {ChildOutcome::kNotFound, "", ""};
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return {ChildOutcome::kDidNotStart, "no pipe", ""};
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    CloseHandle(in_read);
    CloseHandle(in_write);
    return {ChildOutcome::kDidNotStart, "no pipe", ""};
  }
  // Both ends of each pipe were created inheritable. The parent's ends must not reach the child:
  // holding in_write, it would never see the end of its own input.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(output_fd));
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in_read;
  start.hStdOutput = out;
  start.hStdError = err_write;
  PROCESS_INFORMATION process{};
  // Quoted, since the path may contain spaces, and kept in a variable because CreateProcessW needs
  // a command line it may modify.
  std::wstring command = L"\"" + program + L"\"";
  const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &start, &process);
  // The parent gives up its copies of the child's ends. While err_write stayed open here, the
  // reading thread would not see the end of the errors.
  CloseHandle(in_read);
  CloseHandle(err_write);
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
  if (!started) {
    CloseHandle(in_write);
    CloseHandle(err_read);
    return {ChildOutcome::kDidNotStart, "", ""};
  }
  // The errors are read on a thread of their own while the script goes in.
  ChildRun run;
  // Until join() the thread alone touches run. It reads on past the kept 1024 bytes and drops the
  // surplus, so that the child can go on writing.
  std::thread errors([&run, err_read] {
    char block[4096];
    DWORD got = 0;
    while (ReadFile(err_read, block, sizeof block, &got, nullptr) && got > 0)
      if (run.errors.size() < kKeptErrorBytes)
        run.errors.append(block, std::min<std::size_t>(got, kKeptErrorBytes - run.errors.size()));
  });
  DWORD written = 0;
  const BOOL sent = WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  // Closing the pipe ends the child's input, so it has to come before the wait: a child that reads
  // to the end would otherwise not exit.
  CloseHandle(in_write);
  WaitForSingleObject(process.hProcess, INFINITE);
  errors.join();
  CloseHandle(err_read);
  // Starts at 1 so that an exit code that cannot be read counts as a failure.
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (!sent || written != input.size() || status != 0) run.outcome = ChildOutcome::kFailed;
  return run;
}

const char* gnuplot_not_found_message() {
  return "gnuplot was not found on the PATH; install gnuplot for Windows and put it on the PATH for the plot";
}

}  // namespace windflow
