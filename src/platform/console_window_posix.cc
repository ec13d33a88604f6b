/*
 * No console here closes with the program, so wait_for_enter returns at once.
 */
#include "platform/console_window.h"

namespace windflow {

bool console_closes_with_program() { return false; }

void wait_for_enter() {}

}  // namespace windflow
