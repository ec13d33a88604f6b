// What the companion programs (sweep, limit, import) share: options of the
// form --name VALUE or --name=VALUE, messages in UTF-8, folders and files
// written whole, and a console that may go away.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace windflow {

enum class OptionValue { kOther, kGiven, kMissing };

// Whether argv[k] is `option` with its value (the next argument, or after
// "="); on kGiven `value` holds it and k is past it.
OptionValue option_value(int argc, char** argv, int& k, const std::string& option, std::string& value);

// The readers' messages are GBK; the companion programs write UTF-8.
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
