#include "cli/main_wrapper.h"

#include <new>
#include <string>

#include "cli/exit_status.h"
#include "platform/console.h"
#include "platform/console_output.h"
#include "platform/console_text.h"
#include "platform/console_window.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace windflow {

namespace {

int run_body(const ProgramMessages& messages, const std::function<int()>& body) {
  try {
    return body();
  } catch (...) {
    const Failure failure = current_failure(messages);
    standard_output().flush();
    standard_error().write(failure.message + "\n");
    return failure.status;
  }
}

}  // namespace

Failure current_failure(const ProgramMessages& messages) {
  // One line, but for an Error's message, which may be of several (a usage
  // error and its hint).
  auto one_line = [](std::string line) {
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    return line;
  };
  try {
    throw;
  } catch (const Error& error) {
    const bool convert = error.encoding() == TextEncoding::kGbk && messages.encoding == TextEncoding::kUtf8;
    return {exit_status(error.kind()), convert ? utf8_from_gbk(error.what()) : std::string(error.what())};
  } catch (const std::bad_alloc&) {
    return {kExitNoResources, "out of memory: the system refused the memory the run needs"};
  } catch (const std::exception& e) {
    return {kExitNoResources, one_line(std::string("the run failed: ") + e.what())};
  }
}

int run_main(const ProgramMessages& messages, const std::function<int()>& body) {
  open_closed_standard_streams();
  // The handlers that remove temporary files at an interrupt are set with the
  // first such file (platform/temporary_files.h).
  file_system::fail_writes_beyond_size_limit();
  keep_going_without_console();
  use_terminal_encoding(messages.encoding == TextEncoding::kGbk ? ProgramText::kGbk : ProgramText::kUtf8);
  const int status = run_body(messages, body);
  // Else a window opened by a double click closes before its report or its
  // message can be read.
  if (console_closes_with_program()) {
    standard_output().write(std::string("\n") + messages.close_prompt);
    standard_output().flush();
    wait_for_enter();
  }
  standard_output().finish();
  standard_error().finish();
  return status;
}

}  // namespace windflow
