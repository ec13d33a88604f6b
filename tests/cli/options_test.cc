// The option table of the companion programs: the help text it prints, the
// two spellings of a value, every usage error with its status, and the table
// from an error's kind to the exit status.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "model/error.h"
#include "platform/text_output.h"

namespace windflow {
namespace {

// A program with two options, and positionals where asked for; what it takes
// is recorded as "name=value".
struct Program {
  // One entry per callback call, in the order the words were parsed, so a test can check both the
  // values and their order.
  std::vector<std::string> taken;
  CommandLine line{"prog", "Usage: prog [--out DIR] [--shunt-scale LIST]", "Does one thing.\n",
                   "Exit status: 0 done, 2 bad options.\n"};

  // The callbacks capture this, so a Program has to stay where it was built: the tests make each
  // one in place and never copy it.
  explicit Program(bool positionals = false) {
    line.option("--out", "DIR", {"where the files go"}, "--out needs a folder",
                [this](const std::string& value) { taken.push_back("out=" + value); });
    line.option("--shunt-scale", "LIST", {"factors on the shunts,", "one sweep each"}, "--shunt-scale needs a value",
                [this](const std::string& value) {
                  // The check reports through the line itself, which is how its message gets the
                  // same "prog: " in front and the same closing hint as the parser's own errors.
                  if (value == "x") line.usage_error("--shunt-scale takes numbers, got 'x'");
                  taken.push_back("shunt-scale=" + value);
                });
    // Whether a positional callback is registered changes the wording expected for a stray word:
    // "unknown argument" without one, "unknown option" with one.
    if (positionals) line.positional([this](const std::string& value) { taken.push_back("file=" + value); });
  }

  // Parses the words after the program's name; false where it printed the help.
  bool parse(std::vector<std::string> words, std::ostream& out) {
    // This must come before argv is filled: inserting moves the strings, and pointers taken
    // earlier would dangle. The words are a copy, so the caller's list stays as it was.
    words.insert(words.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // As in main, the null pointer ends argv but is not counted: {"--out", "o"} gives a count of 3
    // and 4 pointers.
    argv.push_back(nullptr);
    StringOutput printed;
    const bool go_on = line.parse(static_cast<int>(words.size()), argv.data(), printed);
    out << printed.text;
    return go_on;
  }

  // The usage error that parsing the words throws, or "" where it throws none.
  std::string usage_error(const std::vector<std::string>& words) {
    std::ostringstream out;
    try {
      parse(words, out);
    } catch (const Error& e) {
      // EXPECT rather than ASSERT, since gtest's ASSERT macros return nothing and cannot stand in
      // a function that returns a string.
      EXPECT_EQ(e.kind(), ErrorKind::kUsage);
      EXPECT_EQ(exit_status(e.kind()), 2);
      return e.what();
    }
    // Parsing that ends at the help also gets here, because the result of parse is not looked at.
    return "";
  }
};

TEST(CommandLine, HelpAlignsTheOptionsTwoBlanksAfterTheLongestAndEndsWithHelp) {
  Program program;
  // "--shunt-scale LIST" is the longest entry at 18 characters, so with two blanks before and two
  // after it the descriptions start after 22, as does the second line of a description.
  EXPECT_EQ(program.line.help(),
            "Usage: prog [--out DIR] [--shunt-scale LIST]\n"
            "\n"
            "Does one thing.\n"
            "\n"
            "  --out DIR           where the files go\n"
            "  --shunt-scale LIST  factors on the shunts,\n"
            "                      one sweep each\n"
            "  -h, --help          this text\n"
            "  --version           the program's name and version\n"
            "\n"
            "Exit status: 0 done, 2 bad options.\n");
  // Options shorter than -h, --help: the column follows it.
  CommandLine short_options("p", "Usage: p", "D.\n", "E.\n");
  // "--a N" has 5 characters and "-h, --help" 10, so 7 blanks follow the first and 2 the second.
  short_options.option("--a", "N", {"a"}, "", [](const std::string&) {});
  EXPECT_EQ(short_options.help(),
            "Usage: p\n\nD.\n\n  --a N       a\n  -h, --help  this text\n  --version   the program's name and version\n\nE.\n");
}

TEST(CommandLine, HelpIsPrintedAndEndsTheParsingWhereverItStands) {
  // The first list spells out its type to fix the element type of the braces; the others convert
  // to it.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"-h"}, {"--help"}, {"--out", "o", "--help"}}) {
    Program program;
    std::ostringstream out;
    EXPECT_FALSE(program.parse(words, out)) << words.back();
    EXPECT_EQ(out.str(), program.line.help());
  }
  Program program;
  std::ostringstream out;
  EXPECT_TRUE(program.parse({"--out", "o"}, out));
  EXPECT_EQ(out.str(), "");
}

TEST(CommandLine, VersionPrintsTheNameAndTheProjectsVersionAndEndsTheParsing) {
  EXPECT_STREQ(program_version(), WINDFLOW_VERSION);
  // The unknown --bogus stands after --version: were it still parsed, the usage error would be
  // thrown out of parse and fail the test.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--version"}, {"--out", "o", "--version", "--bogus"}}) {
    Program program;
    std::ostringstream out;
    EXPECT_FALSE(program.parse(words, out));
    EXPECT_EQ(out.str(), std::string("prog ") + WINDFLOW_VERSION + "\n");
  }
}

TEST(CommandLine, AValueFollowsTheNameOrItsEqualsSign) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> taken;
  };
  // The value starts after the first equals sign, so "--out=a=b" gives "a=b", and "--out=" gives
  // an empty value instead of a missing one. A repeated option calls its callback again, leaving
  // both "out=o" and "out=p".
  for (const Case& c : {Case{{"--out", "dir"}, {"out=dir"}}, Case{{"--out=dir"}, {"out=dir"}},
                        Case{{"--out="}, {"out="}}, Case{{"--out=a=b"}, {"out=a=b"}},
                        Case{{"--out", "--shunt-scale"}, {"out=--shunt-scale"}},  // the next word, whatever it is
                        Case{{"--shunt-scale=0,1", "--out", "o", "--out=p"}, {"shunt-scale=0,1", "out=o", "out=p"}}}) {
    Program program;
    std::ostringstream out;
    EXPECT_TRUE(program.parse(c.words, out));
    EXPECT_EQ(program.taken, c.taken) << c.words[0];
  }
}

TEST(CommandLine, EveryUsageErrorNamesTheProgramAndWhereToReadOn) {
  struct Case {
    bool positionals;
    std::vector<std::string> words;
    const char* message;
  };
  for (const Case& c : {
           Case{false, {"--out"}, "--out needs a folder"},  // the option's own message
           Case{false, {"--out", "o", "--shunt-scale"}, "--shunt-scale needs a value"},
           Case{false, {"--shunt-scale", "x"}, "--shunt-scale takes numbers, got 'x'"},  // from the option's check
           Case{false, {"--bogus"}, "unknown argument '--bogus'"},
           Case{false, {"--output", "o"}, "unknown argument '--output'"},  // a longer name is not --out
           Case{false, {"case.m"}, "unknown argument 'case.m'"},
           Case{true, {"case.m", "-x"}, "unknown option '-x'"},
           Case{true, {"-x5"}, "unknown option '-x5'"},
           Case{false, {"-5"}, "unknown argument '-5'"},
       }) {
    Program program(c.positionals);
    // The whole message is compared, so for --bogus it is "prog: unknown argument '--bogus'", a
    // line break and "Try 'prog --help'.".
    EXPECT_EQ(program.usage_error(c.words), std::string("prog: ") + c.message + "\nTry 'prog --help'.")
        << c.words.back();
  }
  Program program(true);
  EXPECT_EQ(program.usage_error({"a.m", "--out", "o", "b.m", "-5"}), "");  // a negative number is no option
  // Options and positionals may be mixed, and the callbacks run in the order of the words.
  EXPECT_EQ(program.taken, (std::vector<std::string>{"file=a.m", "out=o", "file=b.m", "file=-5"}));
}

TEST(ExitStatus, EachKindOfErrorHasItsStatus) {
  struct Case {
    ErrorKind kind;
    int status;
  };
  // The statuses are written as plain numbers, not as the constants, so renumbering a constant
  // fails here. Three kinds share status 2.
  for (const Case& c : {Case{ErrorKind::kTooManyBuses, 1}, Case{ErrorKind::kBadInput, 2},
                        Case{ErrorKind::kCannotWrite, 2}, Case{ErrorKind::kUsage, 2}, Case{ErrorKind::kNoSolution, 3},
                        Case{ErrorKind::kNoResources, 4}})
    EXPECT_EQ(exit_status(c.kind), c.status) << static_cast<int>(c.kind);
  // Success has no error kind, so the table above cannot cover it.
  EXPECT_EQ(kExitOk, 0);
}

}  // namespace
}  // namespace windflow
