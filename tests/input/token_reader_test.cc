#include "input/token_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/byte_source.h"

namespace windflow {
namespace {

std::string error_of(const std::string& text, bool want_integer) {
  std::istringstream in(text);
  try {
    TokenReader reader(in, "f.txt");
    if (want_integer)
      reader.integer("值");
    else
      reader.real("值");
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
    EXPECT_EQ(e.encoding(), WINDFLOW_LITERAL_ENCODING);  // the message as this file's literals store it
    return e.what();
  }
  return "";
}

TEST(TokenReader, AcceptsDecimalNotationsOnly) {
  struct Case {
    const char* text;
    double value;
  };
  for (const Case& c : {Case{"1", 1.0}, Case{"-1.5", -1.5}, Case{"+2", 2.0}, Case{".5", 0.5}, Case{"5.", 5.0},
                        Case{"1e3", 1000.0}, Case{"2.5E-2", 0.025}, Case{"-0", 0.0}}) {
    std::istringstream in(c.text);
    TokenReader reader(in, "f.txt");
    EXPECT_EQ(reader.real("值"), c.value) << c.text;
  }
  for (const char* bad : {"abc", "1.2.3", "inf", "nan", "0x10", "1e", "--1", "1,5", "e5", ".", "5abc", "1e999"})
    EXPECT_NE(error_of(bad, false), "") << bad;
}

TEST(TokenReader, IntegersHaveNoPointNoExponentAndFit32Bits) {
  std::istringstream in("0 -7 +3 2147483647 -2147483648");
  TokenReader reader(in, "f.txt");
  for (int expected : {0, -7, 3, 2147483647, -2147483647 - 1}) EXPECT_EQ(reader.integer("值"), expected);
  for (const char* bad : {"1.0", "1e2", "2147483648", "-2147483649", "12abc", "+", ""})
    EXPECT_NE(error_of(bad, true), "") << bad;
  EXPECT_EQ(error_of("1.0", true), "f.txt:1: 值应为整数，读到 \"1.0\"");
  EXPECT_EQ(error_of("x", false), "f.txt:1: 值应为实数，读到 \"x\"");
}

// UTF-16 is told by its first two bytes; everything else reads as before,
// inputs of a single byte and a UTF-8 byte order mark included.
TEST(TokenReader, RefusesUtf16ByItsFirstTwoBytes) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    bool utf16;
  };
  for (const Case& c : {Case{"\xFF\xFE""7\0"s, true}, Case{"\xFE\xFF\0""7"s, true}, Case{"7\0"s, true},
                        Case{"\0""7"s, true}, Case{"7"s, false}, Case{"7\n"s, false}, Case{"\xEF\xBB\xBF""7"s, false},
                        Case{"\xEF\xBB""7"s, false}, Case{"\xC6\xDF 7"s, false}, Case{"\0\0"s, false}}) {
    EXPECT_EQ(starts_as_utf16(c.text.substr(0, 2)), c.utf16) << ::testing::PrintToString(c.text);
    const std::string error = error_of(c.text, true);
    EXPECT_EQ(error.find("UTF-16") != std::string::npos, c.utf16) << ::testing::PrintToString(c.text) << error;
    if (c.utf16) {
      EXPECT_EQ(error.rfind("f.txt:1: 文件为 UTF-16 编码", 0), 0u) << error;
    }
  }
  EXPECT_EQ(error_of("7", true), "");
  EXPECT_EQ(error_of("\xEF\xBB\xBF""7", true), "");
}

TEST(TokenReader, NamesTheLineOfTheTokenOrOfTheEnd) {
  std::istringstream in("1\r\n\n  2\t3\n\n");
  TokenReader reader(in, "f.txt");
  reader.integer("a");
  EXPECT_EQ(reader.line(), 1);
  reader.integer("b");
  EXPECT_EQ(reader.line(), 3);
  reader.integer("c");
  EXPECT_EQ(reader.line(), 3);
  try {
    reader.integer("第四个值");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
    EXPECT_STREQ(e.what(), "f.txt:3: 缺少第四个值：已到输入末尾");
  }
}

TEST(TokenReader, ReadsWordsOfAnyLengthAndQuotesLongOnesShort) {
  const std::string label(5000, 'x');
  std::istringstream in(label + " 7");
  TokenReader reader(in, "f.txt");
  EXPECT_EQ(reader.word("标签").size(), 5000u);
  EXPECT_EQ(reader.integer("值"), 7);
  const std::string shown = quote_token(label);
  EXPECT_LT(shown.size(), 80u);
  EXPECT_NE(shown.find("5000"), std::string::npos);
}

// The bounds are exact: a token of 1 MiB is read, one byte more is refused;
// 1 MiB of white space before a value is read past, one byte more stops.
TEST(TokenReader, ReadsUpToTheBoundsAndNotOneByteMore) {
  for (const std::size_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    std::istringstream token(std::string(kMaxTokenBytes + extra, '7') + " 1");
    TokenReader tokens(token, "f.txt");
    if (extra == 0) {
      EXPECT_EQ(tokens.word("标签").size(), kMaxTokenBytes);
      EXPECT_EQ(tokens.integer("值"), 1);
    } else {
      EXPECT_THROW(tokens.word("标签"), Error);
    }
    std::istringstream blank(std::string(kMaxBlankBytes + extra, '\n') + "5");
    TokenReader blanks(blank, "f.txt");
    if (extra == 0) {
      EXPECT_EQ(blanks.integer("值"), 5);
      EXPECT_EQ(blanks.line(), static_cast<LineNumber>(kMaxBlankBytes) + 1);
    } else {
      try {
        blanks.integer("值");
        ADD_FAILURE() << "read past more than 1 MiB of white space";
      } catch (const Error& e) {
        // The line of the first byte beyond the bound.
        EXPECT_EQ(std::string(e.what()), "f.txt:" + std::to_string(kMaxBlankBytes + 1) +
                                             ": 值前的空白过长：超过 1048576 字节仍未见到数据");
      }
    }
  }
}

// LF, CR LF and CR alone each end one line, in any mix.
// A console: each read hands over what was typed since the last one; a read
// beyond the typed pieces would wait for the user, which fails the test.
class TypedPieces : public ByteSource {
 public:
  explicit TypedPieces(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  std::size_t read_some(char* data, std::size_t size) override {
    EXPECT_LT(reads, pieces_.size()) << "read again, where a console would wait";
    if (reads >= pieces_.size()) return 0;
    const std::string& piece = pieces_[reads++];
    EXPECT_LE(piece.size(), size);
    piece.copy(data, size);
    return piece.size();
  }
  std::size_t reads = 0;

 private:
  std::vector<std::string> pieces_;
};

TEST(TokenReader, TakesAConsolesPiecesAsTheyComeAndAsksForNoMore) {
  {
    // A token cut between two reads, and its line end in the second.
    TypedPieces typed({"1", "1\n"});
    TokenReader reader(typed, "console");
    EXPECT_EQ(reader.integer("值"), 11);
    EXPECT_EQ(typed.reads, 2u);
  }
  {
    // The end (Ctrl-D) is the end: the message is told without reading again.
    TypedPieces typed({"17", ""});
    TokenReader reader(typed, "console");
    EXPECT_EQ(reader.integer("值"), 17);
    EXPECT_THROW(reader.integer("值"), Error);
    EXPECT_THROW(reader.integer("值"), Error);
    EXPECT_EQ(typed.reads, 2u);
  }
}

TEST(TokenReader, CountsEveryKindOfLineEnd) {
  std::istringstream in("1\r2\r\n3\n4\r\r5\n\r6\r\n\r\n7 x");
  TokenReader reader(in, "f.txt");
  for (LineNumber expected : {1, 2, 3, 4, 6, 8, 10}) {
    reader.integer("值");
    EXPECT_EQ(reader.line(), expected);
  }
  try {
    reader.integer("值");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "f.txt:10: 值应为整数，读到 \"x\"");
  }
}

// A quote and a backslash of the token are escaped, so the quoted text reads
// back as the token; a character of the message's encoding (GBK in Chinese,
// UTF-8 in English) stays whole, a stray byte is shown.
TEST(TokenReader, QuotesTokensSoThatTheyReadBack) {
  EXPECT_EQ(quote_token("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(quote_token("a\\b"), "\"a\\\\b\"");
  EXPECT_EQ(quote_token("\\\""), "\"\\\\\\\"\"");
  EXPECT_EQ(quote_token("节点\x01\xff"), "\"节点\\x01\\xff\"");
  const Language en = Language::kEnglish;
  // "节点" in UTF-8, then bytes that are no UTF-8 character: a lone lead byte,
  // an overlong '/', a surrogate, a sequence cut short at the token's end.
  EXPECT_EQ(quote_token("\xe8\x8a\x82\xe7\x82\xb9\x01", en), "\"\xe8\x8a\x82\xe7\x82\xb9\\x01\"");
  EXPECT_EQ(quote_token("\xe8 \xc0\xaf \xed\xa0\x80 \xe8\x8a", en),
            "\"\\xe8 \\xc0\\xaf \\xed\\xa0\\x80 \\xe8\\x8a\"");
  EXPECT_EQ(quote_token(std::string(5000, 'x'), en), "\"" + std::string(40, 'x') + "...\" (5000 bytes)");
}

// The companions' messages: every text of the reader in English, UTF-8.
TEST(TokenReader, SpeaksEnglishForTheCompanionPrograms) {
  struct Case {
    std::string text;
    const char* said;
  };
  for (const Case& c :
       {Case{"", "f.txt:1: the value is missing: the input has ended"},
        Case{"3O", "f.txt:1: the value is not an integer: \"3O\""},
        Case{"99999999999", "f.txt:1: the value is beyond the range of integers: \"99999999999\""},
        Case{"\xff\xfe" "3", "f.txt:1: the file is UTF-16 (its first bytes are \"\\xff\\xfe\"); save it as ANSI (GBK) or UTF-8"},
        Case{std::string(kMaxBlankBytes + 1, '\n'), "f.txt:1048577: more than 1048576 bytes of white space where the value was expected"}}) {
    std::istringstream in(c.text);
    try {
      TokenReader reader(in, "f.txt", Language::kEnglish);
      reader.integer({"值", "the value"});
      ADD_FAILURE() << c.said;
    } catch (const Error& e) {
      EXPECT_EQ(e.encoding(), TextEncoding::kUtf8);
      EXPECT_STREQ(e.what(), c.said);
    }
  }
}

}  // namespace
}  // namespace windflow
