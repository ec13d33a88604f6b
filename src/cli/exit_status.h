// The exit statuses of every program, and the one table from the kind of an
// error to its status.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/error.h"

namespace windflow {

constexpr int kExitOk = 0;
constexpr int kExitTooManyBuses = 1;
constexpr int kExitBadInput = 2;  // bad input, an unwritable file, a bad command line
constexpr int kExitNoSolution = 3;
constexpr int kExitNoResources = 4;  // the system refused memory or a thread, or another failure of the run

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

// The statuses a program ends with, each with what it means for that program.
using StatusMeanings = std::vector<std::pair<int, std::string>>;

// The part of --help that gives them, "Exit status: 0 done, 2 ..., 4 ...",
// broken into lines for a terminal: the program's own statuses in order,
// then the one every program may end with, kExitNoResources.
std::string exit_status_help(const StatusMeanings& meanings);

}  // namespace windflow
