/*
 * Checks how a node's heard list becomes the text of a beacon. select_stations picks at most five
 * calls from list text according to the settings, and read_heard finds the list in a whole reply
 * and sends what qualifies. The helpers station() and settings() build input for both; selected()
 * runs the selection alone, while Reader runs the whole read against a fake system and keeps its
 * result, sends and console text. Selection goes by fixed columns, so the lines built here must
 * keep that layout.
 */
#include "beacon/heard_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "system/socket.h"
#include "test_support.h"

namespace {

// The line end belongs to the constant because read_heard does not accept a separator that lacks
// its LF. select_stations merely skips such a line as no station.
const std::string kSeparator = std::string(standin::kHeardSeparator) + "\r\n";

// A heard-list line as the node lays it out: callsign in columns 0 to 9, days in 11 and 12, hours
// in 14 and 15, then the frequency, the packet count and the digipeaters.
std::string station(const char* call, int days, int hours, const char* via = "") {
  // Two-digit days and hours give eleven characters, such as 00:01:17:42, so the array also has
  // room for the terminator.
  char age[16];
  std::snprintf(age, sizeof age, "%02d:%02d:17:42", days, hours);
  return standin::heard_line({call, age, 12, via}, "144.800");
}

// With the default of 3 hours, a station heard 2 hours ago qualifies and one heard 3 hours ago
// does not.
station_settings settings(const char* mycall = "G0MYC", int hours = 3) {
  station_settings s = test::node_settings(8010, "NULL", hours);
  test::set_text(s.MYCALL, mycall);
  return s;
}

std::string selected(const std::string& list_text, const station_settings& s) {
  StationList list;
  // The fill leaves no zero byte in the list, so an expected empty string can only come from a
  // terminator that select_stations wrote itself.
  list.fill('?');
  select_stations(list_text, s, list);
  return list.data();
}

// Days and hours are judged separately: 12 days and 1 hour is too old although its hour value is
// below 3, and MHHOURS 100 lets 99 hours pass but still drops 1 day and 0 hours. Each announced
// call is followed by a blank except the fifth, so five ten-character calls take 5 * 10 + 4 = 54
// characters. A blank-padded number such as " 0: 1" counts, a negative one does not.
TEST(SelectStations, KeepsRecentStationsThatAreNotOurOwn) {
  const struct {
    const char* name;
    std::string list;
    station_settings settings;
    std::string expected;
  } cases[] = {
      {"own call, its SSIDs and longer calls with the same start",
       station("G0MYC", 0, 1) + station("G0MYC-7", 0, 1) + station("G0MYCX", 0, 1) +
           station("G4ABC", 0, 1),
       settings(), "G4ABC "},
      {"heard a day or more ago",
       station("G4ABC", 1, 0) + station("G4DEF", 12, 1) + station("G4GHI", 0, 2), settings(),
       "G4GHI "},
      {"exactly MHHOURS hours is too old", station("G4ABC", 0, 3) + station("G4DEF", 0, 2),
       settings(), "G4DEF "},
      {"MHHOURS 0 selects nothing", station("G4ABC", 0, 0), settings("G0MYC", 0), ""},
      {"MHHOURS 100 passes every hours value", station("G4ABC", 0, 99) + station("G4DEF", 1, 0),
       settings("G0MYC", 100), "G4ABC "},
      {"an empty MYCALL counts every station as our own", station("G4ABC", 0, 0), settings(""), ""},
      {"only the first five are announced, with no blank after the fifth",
       station("G1AAA", 0, 0) + station("G1BBB", 0, 0) + station("G1CCC", 0, 0) +
           station("G1DDD", 0, 0) + station("G1EEE", 0, 0) + station("G1FFF", 0, 0),
       settings(), "G1AAA G1BBB G1CCC G1DDD G1EEE"},
      {"five full ten-character fields fit",
       "ABCDEFGHIJ 00:00\rBCDEFGHIJK 00:00\rCDEFGHIJKL 00:00\rDEFGHIJKLM 00:00\r"
       "EFGHIJKLMN 00:00\rFGHIJKLMNO 00:00\r",
       settings(), "ABCDEFGHIJ BCDEFGHIJK CDEFGHIJKL DEFGHIJKLM EFGHIJKLMN"},
      {"leading blanks are trimmed and never taken for our own", "  G0MYC    00:00\n", settings(),
       "G0MYC "},
      {"CR-only, LF-only and CR LF line ends",
       "G4AAA      00:01\rG4BBB      00:01\nG4CCC      00:01\r\n", settings(),
       "G4AAA G4BBB G4CCC "},
      {"lines that are no station lines are skipped, never counted and never end the list",
       "G4ABC\r\n" + station("G1AAA", 0, 0) + "           00:01:17:42  144.800 3\r\n" +
           station("G1BBB", 0, 0) + kSeparator + standin::kHeardHeader + "\r\n" +
           station("G1CCC", 0, 1, "MB7UZ*") + "PEL:GB7PEL} \r\n" + station("G1DDD", 0, 1) +
           "G1XXX      --:01:17:42\r\n" + "G1YYY      00:  :17:42\r\n" + station("G1EEE", 0, 2),
       settings(), "G1AAA G1BBB G1CCC G1DDD G1EEE"},
      {"line ends only yield no lines", "\r\n\r\n\r\n\r\n\r\n", settings(), ""},
      {"signs and blanks in the number columns", "G4ABC      -1:-9\nG4DEF       0: 1\n", settings(),
       "G4DEF "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selected(c.list, c.settings), c.expected);
  }
}

TEST(SelectStations, ALineCutBeforeItsHoursColumnsIsNeverAnnounced) {
  // The one read of the reply can end anywhere inside the last line it holds.
  const std::string whole = station("G2XM", 0, 1, "G4KLM-1,MB7UZ*");
  // A complete line ahead of the cut one shows that the cut costs only the last station.
  const std::string fresh = station("G4ABC", 0, 0);
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(whole.substr(0, cut));
    // The hours end in column 15, so 16 characters are needed. A cut at 15 leaves "00:0", which
    // must not be taken for hour 0; from 16 on the call is announced, whatever is lost behind it.
    EXPECT_EQ(selected(fresh + whole.substr(0, cut), settings()),
              cut < 16 ? "G4ABC " : "G4ABC G2XM ");
  }
}

TEST(TrimSpace, CutsWhiteSpaceOnBothSides) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"  G4ABC   ", "G4ABC"}, {"\t\r\n\v\f ", ""}, {"G4 ABC", "G4 ABC"}, {"", ""}};
  for (const auto& c : cases) {
    // Trimming gets a writable copy, since a string literal must not be modified; the longest
    // input has ten characters.
    char field[16];
    std::snprintf(field, sizeof field, "%s", c.in);
    EXPECT_STREQ(trim_space(field), c.out) << '"' << c.in << '"';
  }
}

// Runs the reader on a reply with everything it sends and pauses recorded.
struct Reader {
  explicit Reader(const std::string& reply, station_settings s = settings()) {
    // The link refers to the member system, which is built before this body runs and outlives the
    // link, so tests can still inspect the sends afterwards.
    Socket link(system);
    result = read_heard(reply, s, link, capture.console);
    out = capture.out();
  }
  test::FakeSystem system;
  test::ConsoleCapture capture;
  int result;
  std::string out;
};

TEST(ReadHeard, FindsEachListAfterASeparatorLine) {
  const std::string greeting = "user:password:\r\nWelcome\r\nPEL:NODE} Heard list\r\n";
  const struct {
    const char* name;
    std::string reply;
    // 1 is expected only when a separator is found with fewer than ten characters after it. 0
    // covers a missing list, a list with no qualifying station and a sent beacon alike, so the
    // sends and the console text have to tell these apart.
    int result;
    int beacons;
    std::string out;
  } cases[] = {
      {"no separator", greeting + station("G4ABC", 0, 0), 0, 0, ""},
      {"separator without its LF", greeting + "---------  --", 0, 0, ""},
      {"separator as the last line", greeting + kSeparator, 1, 0, "no mh calls!\n\n"},
      {"nine characters after it", kSeparator + std::string("G4ABC\r\nXY"), 1, 0,
       "no mh calls!\n\n"},
      {"ten characters after it", kSeparator + std::string("G4ABC\r\nXYZ"), 0, 0,
       "No Calls older than 3hrs\n"},
      {"no station qualifies", kSeparator + station("G4ABC", 2, 0), 0, 0,
       "No Calls older than 3hrs\n"},
      {"a separator line needs only its first 13 characters",
       "---------  --\n" + station("G4ABC", 0, 0), 0, 1, "unproto 1 ID\r\nG4ABC \r\n\n"},
      {"one beacon a cycle: a second separator is a line of the first list, and no station",
       kSeparator + station("G4ABC", 0, 0) + kSeparator + station("G4DEF", 0, 0), 0, 1,
       "unproto 1 ID\r\nG4ABC G4DEF \r\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reader reader(c.reply);
    EXPECT_EQ(reader.result, c.result);
    // A beacon takes two sends, the unproto command and then the line of calls. In the expected
    // console text each is followed by an extra LF.
    EXPECT_EQ(reader.system.sends().size(), 2u * c.beacons);
    EXPECT_EQ(reader.out, c.out);
  }
}

// The last reply here has no header, so the ruled line of the connect text itself serves as
// separator: its first 13 characters match. The GB3AA row has no valid age columns, and G4ABC
// accounts for the two sends.
TEST(ReadHeard, TheListIsTheAnswerToMhvNeverTheConnectTextBeforeIt) {
  // A connect text of the sysop's own may hold a table ruled as the node rules its lists; the
  // node may end it with a lone CR before its reply header.
  const std::string connect =
      "user:password:\r\nOur repeaters\r\n---------  ------\r\n"
      "GB3AA      145.600\r\n\r";
  const Reader reader(connect + "PEL:GB7PEL} MHeard List GB7PEL for Port 1\r\n" + kSeparator +
                      station("G4ABC", 0, 0) + station("M0XYZ-3", 0, 1));
  EXPECT_EQ(reader.result, 0);
  EXPECT_EQ(reader.system.sends(),
            (std::vector<std::string>{"unproto 1 ID\r", "G4ABC M0XYZ-3 \r\n"}));
  // Without a reply header in the read, the list is read from its start.
  EXPECT_EQ(Reader(connect + station("G4ABC", 0, 0)).system.sends().size(), 2u);
}

TEST(ReadHeard, LongRepliesAreReadWithinTheirBounds) {
  // With neither a line end nor a separator, the search has to stop at the end of the text and
  // report 0.
  const std::string no_line_end(2000, 'G');
  EXPECT_EQ(Reader(no_line_end).result, 0);
  // The station fields take 16 characters, and the filler brings the whole reply to exactly 2000.
  // The last line therefore has no line end, yet it is still a station heard at 00:00.
  const std::string long_line =
      kSeparator + "GGGGGGGGGG 00:00" + std::string(2000 - kSeparator.size() - 16, 'G');
  const Reader reader(long_line);
  EXPECT_EQ(reader.result, 0);
  // Stops the test here if the sends are missing, because the next line indexes the second one.
  ASSERT_EQ(reader.system.sends().size(), 2u);
  // Only the ten-character call field goes out, not the long run of letters behind the age.
  EXPECT_EQ(reader.system.sends()[1], "GGGGGGGGGG \r\n");
  // Fields at the very end of the reply.
  EXPECT_EQ(Reader(kSeparator + std::string("G4ABC      00:01")).system.sends().size(), 2u);
}

}  // namespace
