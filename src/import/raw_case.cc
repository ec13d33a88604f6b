#include "import/raw_case.h"

namespace windflow {
bool looks_like_raw(const std::string&) { return false; }
PowerCase read_raw_case(const std::string&, const std::string& path) { case_error(path, 1, "todo"); }
}  // namespace windflow
