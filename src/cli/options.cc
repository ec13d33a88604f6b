/*
 * Keeps a list of options, each with its help text and a handler, then walks argv once and passes
 * each value to the handler of its option. The overloads that take a variable, and
 * single_positional, build handlers that write through references, so registration comes before
 * parse and those variables must still exist when it runs. Bad usage ends in usage_error, which
 * throws; parse itself returns true to go on or false once help or version text is written. The
 * help is laid out from the same list, in order of registration.
 */
#include "cli/options.h"

#include <algorithm>
#include <memory>

#include "model/error.h"

namespace windflow {
namespace {

// For display only: parse compares the two spellings one by one, so a change here needs one there.
const char* const kHelpName = "-h, --help";
const char* const kVersionName = "--version";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string spelled(const std::string& name, const std::string& value_name) {
  return value_name.empty() ? name : name + " " + value_name;
}

}  // namespace

const char* program_version() { return WINDFLOW_VERSION; }

CommandLine::CommandLine(std::string program, std::string usage, std::string description, std::string epilog)
    : program_(std::move(program)),
      usage_(std::move(usage)),
      description_(std::move(description)),
      epilog_(std::move(epilog)) {}

void CommandLine::option(const std::string& name, const std::string& value_name, std::vector<std::string> help,
                         const std::string& missing, Take take) {
  options_.push_back({name, value_name, std::move(help), missing, std::move(take), false});
}

void CommandLine::flag(const std::string& name, std::vector<std::string> help, Take take) {
  // The empty value name keeps the help to the bare name, and the handler is called with an empty
  // string.
  options_.push_back({name, "", std::move(help), "", std::move(take), true});
}

void CommandLine::option(const std::string& name, const std::string& value_name, std::vector<std::string> help,
                         const std::string& missing, std::string& target) {
  option(name, value_name, std::move(help), missing, [this, missing, &target](const std::string& value) {
    // Catches "--out=" and an empty quoted argument, which parse passes on as values, with the
    // same message as a missing one.
    if (value.empty()) usage_error(missing);
    target = value;
  });
}

void CommandLine::option(const std::string& name, const std::string& value_name, std::vector<std::string> help,
                         const std::string& missing, std::vector<std::string>& targets) {
  option(name, value_name, std::move(help), missing, [this, missing, &targets](const std::string& value) {
    if (value.empty()) usage_error(missing);
    targets.push_back(value);
  });
}

void CommandLine::positional(Take take) { positional_ = std::move(take); }

void CommandLine::single_positional(const std::string& what, std::string& target) {
  // A separate flag is needed because target may already hold a default. It is shared so that it
  // outlives this call and copies of the handler see the same state.
  auto given = std::make_shared<bool>(false);
  positional([this, what, &target, given](const std::string& arg) {
    if (*given) usage_error("one " + what + " only, got '" + target + "' and '" + arg + "'");
    target = arg;
    *given = true;
  });
}

void CommandLine::usage_error(const std::string& message) const {
  throw Error(ErrorKind::kUsage, program_ + ": " + message + "\nTry '" + program_ + " --help'.");
}

bool CommandLine::parse(int argc, char** argv, TextOutput& out) const {
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // Acts at once: handlers of earlier arguments have already run, later arguments are not looked
    // at.
    if (arg == "-h" || arg == "--help") {
      out.write(help());
      return false;
    }
    if (arg == kVersionName) {
      out.write(program_ + " " + program_version() + "\n");
      return false;
    }
    const Option* matched = nullptr;
    std::string value;
    bool has_value = false;
    for (const Option& option : options_) {
      if (option.is_flag) {
        if (arg == option.name) {
          matched = &option;
          has_value = true;
          break;
        }
        if (arg.rfind(option.name + "=", 0) == 0) usage_error(option.name + " takes no value");
        continue;
      }
      if (arg == option.name) {
        matched = &option;
        // The next argument is taken whatever it looks like, so "--v-min -1" reaches the handler
        // as "-1" and "--out --help" names a folder.
        if (k + 1 < argc) {
          value = argv[++k];
          has_value = true;
        }
        break;
      }
      // Including the "=" in the comparison keeps a longer name with the same start from matching.
      // "--v-min=0.97" has a name of 7 characters, so the value starts at 8.
      if (arg.rfind(option.name + "=", 0) == 0) {
        matched = &option;
        value = arg.substr(option.name.size() + 1);
        has_value = true;
        break;
      }
    }
    if (matched) {
      if (!has_value) usage_error(matched->missing);
      matched->take(value);
    } else if (!positional_) {
      // Without a positional handler every unmatched argument is an error, numbers included.
      usage_error("unknown argument '" + arg + "'");
    } else if (arg.size() > 1 && arg[0] == '-' && !is_digit(arg[1])) {  // -5 is a number
      usage_error("unknown option '" + arg + "'");
    } else {
      positional_(arg);
    }
  }
  return true;
}

// The options' help starts in one column, two blanks after the longest
// option as it is spelled.
std::string CommandLine::help() const {
  std::size_t width = std::string(kHelpName).size();
  for (const Option& option : options_) width = std::max(width, spelled(option.name, option.value_name).size());
  // With "--shunt-scale LIST", 18 characters, as the longest, the help starts at column 2 + 18 + 2
  // = 22.
  const std::size_t column = 2 + width + 2;
  std::string text = usage_ + "\n\n" + description_ + "\n";
  auto add = [&](const std::string& spelling, const std::vector<std::string>& help) {
    std::string line = "  " + spelling;
    if (help.empty()) text += line + "\n";
    for (std::size_t k = 0; k < help.size(); ++k) {
      // Pads the spelling on the first pass; after the clear below it gives a blank indent for
      // continuation lines.
      line.resize(column, ' ');
      text += line + help[k] + "\n";
      line.clear();
    }
  };
  for (const Option& option : options_) add(spelled(option.name, option.value_name), option.help);
  add(kHelpName, {"this text"});
  add(kVersionName, {"the program's name and version"});
  return text + "\n" + epilog_;
}

}  // namespace windflow
