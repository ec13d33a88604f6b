#include "cli/main_wrapper.h"

#include <iostream>

#include "cli/exit_status.h"
#include "platform/console.h"
#include "platform/console_text.h"
#include "platform/console_window.h"
#include "platform/temporary_files.h"
#include "platform/text.h"

namespace windflow {

namespace {

int run_body(const ProgramMessages& messages, const std::function<int()>& body) {
  try {
    return body();
  } catch (const Error& error) {
    std::cout.flush();
    const bool convert = error.encoding() == TextEncoding::kGbk && messages.encoding == TextEncoding::kUtf8;
    std::cerr << (convert ? utf8_from_gbk(error.what()) : std::string(error.what())) << std::endl;
    return exit_status(error.kind());
  }
}

}  // namespace

int run_main(const ProgramMessages& messages, const std::function<int()>& body) {
  open_closed_standard_streams();
  remove_temporaries_on_interrupt();
  keep_going_without_console();
  use_terminal_encoding(messages.encoding == TextEncoding::kGbk ? ProgramText::kGbk : ProgramText::kUtf8);
  const int status = run_body(messages, body);
  // Else a window opened by a double click closes before its report or its
  // message can be read.
  if (console_closes_with_program()) {
    std::cout << "\n" << messages.close_prompt << std::flush;
    wait_for_enter();
  }
  return status;
}

}  // namespace windflow
