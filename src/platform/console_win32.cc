#include "platform/console.h"

#include <io.h>

namespace windflow {

void keep_going_without_console() {}

bool standard_error_is_terminal() { return _isatty(2) != 0; }

}  // namespace windflow
