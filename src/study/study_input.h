// What every study program shares: the two input files read as windflow reads
// them, the readers' GBK messages shown in UTF-8, writing a file whole.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "input/network_file.h"
#include "input/records.h"

namespace windflow {

struct StudyInput {
  WindFarm farm;
  Network as_written;  // without the farm file's factor on the wind bus's shunts
};

// Reads windfarm.txt and windsystem.txt of the working directory.  Bad input
// throws InputError (its message GBK), more than 20 buses TooManyBuses.
StudyInput read_study_input();

// The same for a program's main: bad input is told on standard error (in
// UTF-8) and the exit status returned (2, or 1 for more than 20 buses); 0
// when the input was read.
int load_study_input(StudyInput& input);

// The readers' messages are GBK; the study programs write UTF-8.
std::string utf8_from_gbk(const std::string& gbk);

// Creates `folder` (and its parents) if missing.  Returns an empty string, or
// what went wrong.
std::string make_folder(const std::string& folder);

// Writes a file whole (temporary file, then rename) from what `write` puts in
// the stream.  Returns an empty string, or one line that says what went wrong.
std::string write_whole_file(const std::string& path, const std::function<void(std::ostream&)>& write);

// Ignores SIGPIPE, so that a console that goes away never stops a program
// before its files are written.
void keep_going_without_console();

}  // namespace windflow
