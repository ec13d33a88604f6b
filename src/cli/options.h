// A program's command line as one table: each option with its value's name,
// its help text and what to do with it.  The same table parses the arguments
// and prints --help, so the two never disagree.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/text_output.h"

namespace windflow {

// The version of the programs, the project's version in CMake.
const char* program_version();

class CommandLine {
 public:
  using Take = std::function<void(const std::string& value)>;

  // `usage` is the first line of --help ("Usage: ...", without its line end),
  // `description` the paragraph after it and `epilog` what follows the
  // options, these two as they are printed (lines ending in '\n').
  CommandLine(std::string program, std::string usage, std::string description, std::string epilog);

  // --name VALUE or --name=VALUE.  `missing` is the message when no value
  // follows; `take` checks the value and keeps it, calling usage_error() where
  // it is not one the option takes.
  void option(const std::string& name, const std::string& value_name, std::vector<std::string> help,
              const std::string& missing, Take take);
  // An option whose value names something (a file, a folder, a program): an
  // empty value names nothing and is `missing` as well.  The value is kept
  // in `target`, or added to `targets` each time the option is given.
  void option(const std::string& name, const std::string& value_name, std::vector<std::string> help,
              const std::string& missing, std::string& target);
  void option(const std::string& name, const std::string& value_name, std::vector<std::string> help,
              const std::string& missing, std::vector<std::string>& targets);

  // --name alone, a switch: `take` is called with an empty value.
  void flag(const std::string& name, std::vector<std::string> help, Take take);

  // The arguments that are not options (a program without it takes none); a
  // word of a minus and a digit, a negative number, is one of them.
  void positional(Take take);
  // At most one such argument, kept in `target` over its default; a second
  // is the usage error "one <what> only, got 'A' and 'B'".
  void single_positional(const std::string& what, std::string& target);

  // Parses argv: false after printing the help to `out` for -h or --help, or
  // the program's name and version for --version.  Throws the usage Error for
  // an argument it does not know.
  bool parse(int argc, char** argv, TextOutput& out) const;

  std::string help() const;

  // Throws the usage Error: "program: message" and where to read on.
  [[noreturn]] void usage_error(const std::string& message) const;

 private:
  struct Option {
    std::string name;
    std::string value_name;
    std::vector<std::string> help;
    std::string missing;
    Take take;
    bool is_flag = false;
  };
  std::string program_;
  std::string usage_;
  std::string description_;
  std::string epilog_;
  std::vector<Option> options_;
  Take positional_;
};

}  // namespace windflow
