// The exit statuses of every program, and the one table from the kind of an
// error to its status.
#pragma once

#include "model/error.h"

namespace windflow {

constexpr int kExitOk = 0;
constexpr int kExitTooManyBuses = 1;
constexpr int kExitBadInput = 2;  // bad input, an unwritable file, a bad command line
constexpr int kExitNoSolution = 3;
constexpr int kExitNoResources = 4;  // the system refused memory or a thread

inline int exit_status(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kTooManyBuses: return kExitTooManyBuses;
    case ErrorKind::kNoSolution: return kExitNoSolution;
    case ErrorKind::kNoResources: return kExitNoResources;
    case ErrorKind::kBadInput:
    case ErrorKind::kCannotWrite:
    case ErrorKind::kUsage: break;
  }
  return kExitBadInput;
}

}  // namespace windflow
