/*
 * Supplies import tests with fixture texts, changed copies of them and the message of a failed
 * reading as a plain string.
 */
#include "import/fixture_text.h"

#include <stdexcept>

#include "model/error.h"
#include "support/test_support.h"

namespace windflow::testing {

std::string import_case(const std::string& name) {
  return read_file(std::string(WINDFLOW_SOURCE_DIR) + "/tests/import/cases/" + name);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("fixture has no " + from);
  return text.replace(at, from.size(), to);
}

std::string error_of(const std::function<void()>& run) {
  try {
    // Only an Error becomes text; the runtime_error from `replaced` goes on to the test.
    run();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace windflow::testing
