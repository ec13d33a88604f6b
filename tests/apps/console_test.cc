// The programs on a terminal: the console text in the terminal's encoding
// (UTF-8 where the locale's character set is UTF-8, GBK otherwise), standard
// error too, the prompt shown before the program waits; the files and pipes
// keep the program's own bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/text.h"
#include "support/terminal_run.h"
#include "support/test_support.h"

namespace windflow {
namespace {

using testing::ProgramRun;
using testing::run_on_terminal;
using testing::TempDir;
using testing::TerminalRun;

struct TerminalLocale {
  const char* locale;
  bool utf8;  // the terminal's encoding: UTF-8, else GBK
};

// C.UTF-8, C and POSIX are on every Debian system (C and POSIX, ASCII alone,
// are shown UTF-8, as the terminals that Docker, SSH and cron leave in them
// show it); the two others are told by their names where the system lacks them.
const TerminalLocale kLocales[] = {
    {"C.UTF-8", true}, {"C", true}, {"POSIX", true}, {"xx_XX.UTF-8", true}, {"zh_CN.GBK", false}};

void PrintTo(const TerminalLocale& l, std::ostream* os) { *os << l.locale; }

// The run time of a report, in either encoding: the digits before "seconds".
std::string mask_seconds(std::string text) {
  for (std::size_t at = text.find("seconds"); at != std::string::npos; at = text.find("seconds", at + 1)) {
    std::size_t first = at;
    while (first > 0 && (std::isdigit(static_cast<unsigned char>(text[first - 1])) || text[first - 1] == '.')) --first;
    text.replace(first, at - first, "#");
    at = first + 1;
  }
  return text;
}

void write_example(const TempDir& dir, const std::string& name) {
  for (const char* file : {"windfarm.txt", "windsystem.txt"})
    dir.write(file, testing::read_file(testing::example_dir(name) + file));
}

bool is_ascii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  return true;
}

// What a program wrote to the terminal against what it wrote to a pipe: the
// same text in the terminal's encoding.
void expect_in_terminal_encoding(const std::string& on_terminal, const std::string& piped, bool gbk_program,
                                 bool utf8_terminal) {
  if (gbk_program == !utf8_terminal || is_ascii(piped)) {
    EXPECT_EQ(on_terminal, piped);
  } else if (gbk_program) {
    EXPECT_EQ(on_terminal, utf8_from_gbk(piped));
  } else {
    EXPECT_FALSE(is_ascii(on_terminal));
    EXPECT_NE(on_terminal, piped);
    EXPECT_EQ(utf8_from_gbk(on_terminal), piped);
  }
}

class OnTerminal : public ::testing::TestWithParam<TerminalLocale> {};

TEST_P(OnTerminal, WindflowWritesTheTerminalsEncodingAndPromptsBeforeItWaits) {
  const TerminalLocale& terminal = GetParam();
  TempDir piped;
  write_example(piped, "ieee14");
  const ProgramRun pipe = testing::run_program(piped, "11\n");
  ASSERT_EQ(pipe.status, 0) << pipe.err;
  TempDir dir;
  write_example(dir, "ieee14");
  const std::string prompt = "请输入风速v在";
  const TerminalRun run = run_on_terminal(dir, {testing::kWindflow}, terminal.locale, "11\n",
                                          terminal.utf8 ? utf8_from_gbk(prompt) : prompt);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.seen_before_input) << run.out;
  EXPECT_EQ(run.err, "");
  // The whole report, some 8 KB: its characters cross the blocks of the conversion.
  const std::string gbk = mask_seconds(pipe.out);
  EXPECT_EQ(mask_seconds(run.out), terminal.utf8 ? utf8_from_gbk(gbk) : gbk);
  EXPECT_EQ(mask_seconds(dir.read("result.txt")), mask_seconds(piped.read("result.txt")));
}

TEST_P(OnTerminal, ErrorsToATerminalAreInItsEncodingToo) {
  const TerminalLocale& terminal = GetParam();
  TempDir dir;  // no input files: the message names windfarm.txt and says it cannot be opened
  for (const char* program : {testing::kWindflow, testing::kWindflowSweep}) {
    const bool gbk_program = program == std::string(testing::kWindflow);
    const ProgramRun pipe = testing::run_in(dir, std::string("'") + program + "'", "11\n");
    ASSERT_EQ(pipe.status, 2);
    ASSERT_NE(pipe.err.find(gbk_program ? "无法打开文件" : "cannot open the file"), std::string::npos) << pipe.err;
    const TerminalRun run = run_on_terminal(dir, {program}, terminal.locale, "11\n");
    EXPECT_EQ(run.status, 2);
    // Both streams: the banner of windflow, and the message.
    expect_in_terminal_encoding(run.out, pipe.out, gbk_program, terminal.utf8);
    expect_in_terminal_encoding(run.err, pipe.err, gbk_program, terminal.utf8);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, OnTerminal, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<TerminalLocale>& info) {
                           std::string name = info.param.locale;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace windflow
