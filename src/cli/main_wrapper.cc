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

// One line on standard error after what standard output holds.
void tell(const std::string& message) {
  standard_output().flush();
  std::string line = message;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  standard_error().write(line + "\n");
}

int run_body(const ProgramMessages& messages, const std::function<int()>& body) {
  try {
    return body();
  } catch (const Error& error) {
    // An Error's message may be of several lines (a usage error and its hint).
    standard_output().flush();
    const bool convert = error.encoding() == TextEncoding::kGbk && messages.encoding == TextEncoding::kUtf8;
    standard_error().write((convert ? utf8_from_gbk(error.what()) : std::string(error.what())) + "\n");
    return exit_status(error.kind());
  } catch (const std::bad_alloc&) {
    tell("out of memory: the system refused the memory the run needs");
    return kExitNoResources;
  } catch (const std::exception& e) {
    tell(std::string("the run failed: ") + e.what());
    return kExitNoResources;
  }
}

}  // namespace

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
