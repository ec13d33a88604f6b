#include "cli/main_wrapper.h"

#include <iostream>

#include "cli/exit_status.h"
#include "platform/console.h"
#include "platform/console_text.h"
#include "platform/text.h"

namespace windflow {

int run_main(const ProgramMessages& messages, const std::function<int()>& body) {
  keep_going_without_console();
  use_terminal_encoding(messages.encoding == TextEncoding::kGbk ? ProgramText::kGbk : ProgramText::kUtf8);
  try {
    return body();
  } catch (const Error& error) {
    std::cout.flush();
    const bool convert = error.encoding() == TextEncoding::kGbk && messages.encoding == TextEncoding::kUtf8;
    std::cerr << (convert ? utf8_from_gbk(error.what()) : std::string(error.what())) << std::endl;
    return exit_status(error.kind());
  }
}

}  // namespace windflow
