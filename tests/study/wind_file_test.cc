// The wind series file: its time labels kept as they are, one speed for all
// farms or one per farm, and every bad field refused at its line.
#include "study/wind_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/error.h"
#include "study/csv_lines.h"

namespace windflow {
namespace {

// The name "wind.csv" passed here opens every message expected below. The farm count decides which
// headers pass: the time and one speed, or the time and a speed for each farm.
WindSeries read(const std::string& text, int farms) {
  std::istringstream in(text);
  return read_wind_series(in, "wind.csv", farms);
}

TEST(WindFile, LabelsKeptSpeedsByFarm) {
  // The text opens with a UTF-8 byte order mark and mixes CRLF with a last plain LF. The empty
  // third line makes no step, so four lines after the header give three steps. Quotes keep the
  // comma in the first label and a doubled quote stands for one, while the unquoted "  01:00 "
  // loses its outer spaces.
  const WindSeries two = read(
      "\xEF\xBB\xBFtime,north,south\r\n"
      "\"2023-01-01, 00:00\",7.5,8\r\n"
      "\r\n"
      "  01:00 , 0 ,1e1\r\n"
      "\"say \"\"hi\"\"\",3,4\n",
      2);
  // Asserted rather than expected, as the lookups below index steps 0 to 2.
  ASSERT_EQ(two.steps(), 3u);
  EXPECT_EQ(two.columns(), 2);
  EXPECT_EQ(two.time(0), "2023-01-01, 00:00");
  EXPECT_EQ(two.time(1), "01:00");
  EXPECT_EQ(two.time(2), "say \"hi\"");
  EXPECT_EQ(two.speed(0, 0), 7.5);
  EXPECT_EQ(two.speed(0, 1), 8.0);
  EXPECT_EQ(two.speed(1, 1), 10.0);

  // One column serves every farm.
  const WindSeries one = read("time,v\n,6\n", 3);
  // columns() counts speeds without the time, so the header "time,v" gives 1.
  EXPECT_EQ(one.columns(), 1);
  // An empty label is accepted, whereas an empty speed is refused in the cases of the next test.
  EXPECT_EQ(one.time(0), "");
  for (int farm = 0; farm < 3; ++farm) EXPECT_EQ(one.speed(0, farm), 6.0);
}

TEST(WindFile, BadInputNamedAtItsLine) {
  struct Case {
    const char* text;
    int farms;
    const char* message;  // after "wind.csv:"
  };
  const Case cases[] = {
      {"", 1, "1: no header: the first line names the columns, 2 (the time and the wind speed)"},
      {"time,a,b\n1,2,3\n", 1, "1: the header has 3 columns; a series for 1 farm has 2 (the time and the wind speed)"},
      {"time\n", 2,
       "1: the header has 1 column; a series for 2 farms has 3 (the time and a wind speed for every farm, in the "
       "order of --farm) or 2 (one speed for all)"},
      {"0:00,7.5\n1:00,8\n", 1,
       "1: the first line is the header (a time, then the names of the wind speeds), got the number \"7.5\" in column 2"},
      {"time,v\n", 1, "2: no steps: the header is followed by no row"},
      {"time,v\n\n \n", 1, "4: no steps: the header is followed by no row"},
      {"time,v\n0:00,7\n1:00\n", 1, "3: 1 field, the header has 2"},
      {"time,a,b\n0:00,7,8,9\n", 2, "2: 4 fields, the header has 3"},
      {"time,v\n0:00,7\n1:00,seven\n", 1, "3: the wind speed in column 2 (\"v\") is not a number: \"seven\""},
      {"time,v\n0:00,\n", 1, "2: the wind speed in column 2 (\"v\") is not a number: \"\""},
      {"time,a,b\n0:00,7,-0.5\n", 2, "2: the wind speed in column 3 (\"b\") is negative: \"-0.5\""},
      {"time,v\n0:00,nan\n", 1, "2: the wind speed in column 2 (\"v\") is not a number: \"nan\""},
      {"time,v\n0:00,1e999\n", 1, "2: the wind speed in column 2 (\"v\") is not a number: \"1e999\""},
      {"time,v\n0:00,7\x01\n", 1, "2: the wind speed in column 2 (\"v\") is not a number: \"7\\x01\""},
      {"time,v\n\"0:00,7\n", 1, "2: a quote left open: \"\\x220:00,7\""},
      {"time,v\n\"0:00\"x,7\n", 1, "2: text after a closing quote: \"\\x220:00\\x22x\""},
  };
  for (const Case& c : cases) {
    try {
      read(c.text, c.farms);
      // Reached only when read returns without throwing. The failure is recorded and the remaining
      // cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kBadInput);
      EXPECT_EQ(std::string(e.what()), std::string("wind.csv:") + c.message) << c.text;
    }
  }
}

// As every other input file: any of the three line ends, UTF-16 refused at
// line 1, and a quoted field across a line end (RFC 4180) one field, the
// lines after it counted on.
TEST(WindFile, LineEndsAndEncodingsAsTheOtherReadersTakeThem) {
  using namespace std::string_literals;
  // With a bare CR as the line end, "\r\r" encloses an empty line, which again makes no step.
  const WindSeries old_mac = read("time,v\r0:00,7\r\r1:00,8.5\r", 1);
  ASSERT_EQ(old_mac.steps(), 2u);
  EXPECT_EQ(old_mac.time(1), "1:00");
  EXPECT_EQ(old_mac.speed(1, 0), 8.5);
  // The CRLF inside the first quoted label comes back as a single "\n", and line ends just before
  // a closing quote are kept.
  const WindSeries quoted = read("time,v\r\n\"1 Jan\r\n00:00\",7\n\"2\n\n\",8\n", 1);
  ASSERT_EQ(quoted.steps(), 2u);
  EXPECT_EQ(quoted.time(0), "1 Jan\n00:00");
  EXPECT_EQ(quoted.time(1), "2\n\n");
  // The text is a std::string here, since the UTF-16 cases hold zero bytes at which a C string
  // would end. Their literals need the s suffix for the same reason.
  struct Case {
    std::string text;
    const char* message;  // after "wind.csv:"
  };
  for (const Case& c :
       {Case{"time,v\r0:00,7\r1:00,x\r", "3: the wind speed in column 2 (\"v\") is not a number: \"x\""},
        Case{"time,v\n\"a\nb\",7\n1:00,x\n", "4: the wind speed in column 2 (\"v\") is not a number: \"x\""},
        Case{"t\0i\0m\0e\0,\0v\0\n\0"s, "1: the file is UTF-16 (its first bytes are \"t\\x00\"); save it as ANSI (GBK) or UTF-8"},
        Case{"\xff\xfet\0,\0v\0\n\0"s,
             "1: the file is UTF-16 (its first bytes are \"\\xff\\xfe\"); save it as ANSI (GBK) or UTF-8"}}) {
    try {
      read(c.text, 1);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("wind.csv:") + c.message);
    }
  }
}

TEST(WindFile, BinaryFileStopsAtItsFirstLongLine) {
  // The second line passes the limit by 10 bytes and has no line end.
  std::string text = "time,v\n" + std::string(kMaxCsvLineBytes + 10, 'x');
  try {
    read(text, 1);
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    // rfind from position 0 compares the start only, leaving the excerpt's length open. The limit
    // is spelled out in the text, so a change of kMaxCsvLineBytes must be made here too.
    EXPECT_EQ(std::string(e.what()).rfind("wind.csv:2: a line longer than 1048576 bytes, starting \"xxx", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace windflow
