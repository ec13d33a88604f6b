// The console's output hands a terminal whole characters only, wherever the
// blocks and the flushes cut the text.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/console_output.h"
#include "platform/terminal.h"

namespace windflow {
namespace {

TEST(WholeCharacters, ACharacterCutAtTheEndWaitsForItsOtherBytes) {
  struct Case {
    std::string text;
    ProgramText encoding;
    std::size_t whole;
  };
  const Case cases[] = {
      {"", ProgramText::kGbk, 0},
      {"ab", ProgramText::kGbk, 2},
      {"\xC4\xE3", ProgramText::kGbk, 2},
      {"a\xC4", ProgramText::kGbk, 1},
      // Trail bytes in the lead bytes' range: only a scan from the start tells.
      {"\xC4\xC4\xC4", ProgramText::kGbk, 2},
      {"\xC4\xC4\xC4\xC4", ProgramText::kGbk, 4},
      {"a\xC4\x41", ProgramText::kGbk, 3},
      {"\xE4\xBD\xA0", ProgramText::kUtf8, 3},
      {"a\xE4\xBD", ProgramText::kUtf8, 1},
      {"a\xE4", ProgramText::kUtf8, 1},
      {"\xF0\x9F\x98", ProgramText::kUtf8, 0},
      {"\xF0\x9F\x98\x80", ProgramText::kUtf8, 4},
      {"\xC3\xA9z", ProgramText::kUtf8, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(whole_characters(c.text.data(), c.text.size(), c.encoding), c.whole) << ::testing::PrintToString(c.text);
}

// Keeps what it is given, in the pieces it was given.
class RecordingTerminal : public Terminal {
 public:
  explicit RecordingTerminal(std::vector<std::string>& pieces) : pieces_(pieces) {}
  bool write(const char* text, std::size_t size) override {
    pieces_.emplace_back(text, size);
    return true;
  }
  bool flush() override { return true; }

 private:
  std::vector<std::string>& pieces_;
};

TEST(ConsoleOutput, EveryPieceStartsAtACharacterWhereverBlocksAndFlushesCut) {
  // GBK text of some 20 KB, its two-byte characters at odd and even offsets,
  // written in pieces of varying length with a flush now and then.
  std::string text;
  std::set<std::size_t> starts;
  for (int k = 0; text.size() < 20000; ++k) {
    starts.insert(text.size());
    if (k % 7 == 3) {
      text += 'x';
    } else {
      text += "\xC4\xE3";  // a lead byte, then a trail byte that could lead too
    }
  }
  starts.insert(text.size());
  std::vector<std::string> pieces;
  {
    ConsoleOutput out(std::make_unique<RecordingTerminal>(pieces), ProgramText::kGbk);
    for (std::size_t at = 0, step = 1; at < text.size(); at += step, step = step % 13 + 1) {
      out.write(text.data() + at, std::min(step, text.size() - at));
      if (step % 5 == 0) out.flush();
    }
    out.finish();
  }
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_EQ(starts.count(joined.size()), 1u) << "a piece starts inside a character at " << joined.size();
    joined += piece;
  }
  EXPECT_EQ(joined, text);
}

TEST(ConsoleOutput, ACharacterThatNeverEndsBecomesAQuestionMark) {
  std::vector<std::string> pieces;
  {
    ConsoleOutput out(std::make_unique<RecordingTerminal>(pieces), ProgramText::kUtf8);
    out.write("ok \xE4\xBD");
    out.flush();
    out.finish();
  }
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  EXPECT_EQ(joined, "ok ?");
}

}  // namespace
}  // namespace windflow
