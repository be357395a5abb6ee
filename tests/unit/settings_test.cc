#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Values = std::vector<std::string>;

Values values_of(const station_settings& s) {
  return {text_of(s.MYCALL).data(),      text_of(s.USERNAME).data(),   text_of(s.PASSWD).data(),
          text_of(s.TELNETIP).data(),    text_of(s.TELNETPORT).data(), text_of(s.MHPORT).data(),
          std::to_string(s.SLEEPPERIOD), text_of(s.UI).data(),         text_of(s.DIGI).data(),
          std::to_string(s.MHHOURS)};
}

struct Read {
  int result;
  station_settings settings;
  std::string out;
};

Read read_text(const std::string& text) {
  std::FILE* file = test::file_holding(text);
  test::ConsoleCapture capture;
  Read read;
  read.result = readcfg(file, read.settings, capture.console);
  read.out = capture.out();
  std::fclose(file);
  return read;
}

const Values kTenValues = test::Station()
                              .set(Setting::PASSWD, "pw")
                              .set(Setting::SLEEPPERIOD, "900")
                              .set(Setting::DIGI, "WIDE1")
                              .values();
const std::string kTen = test::settings_file(kTenValues, "");

std::string line_of(std::size_t length, char first) {
  std::string line(length, 'x');
  line[0] = first;
  return line + "\n";
}

struct Case {
  const char* name;
  std::string file;
  Values expected;
};

TEST(ReadSettings, ValueLinesTakeTheirPlaceInOrder) {
  const Case cases[] = {
      {"ten values", kTen, kTenValues},
      {"comments before, between and after",
       "# head\n#\nG0MYC\nG0USR\n# between\npw\n127.0.0.1\n8010\n1\n900\nID\nWIDE1\n3\n# tail\n",
       kTenValues},
      {"an eleventh line is never read", kTen + "G9XXX\n", kTenValues},
      {"CR LF line ends",
       "# c\r\nG0MYC\r\nG0USR\r\npw\r\n127.0.0.1\r\n8010\r\n1\r\n900\r\nID\r\n"
       "WIDE1\r\n3\r\n",
       kTenValues},
      {"no line end at the end", kTen.substr(0, kTen.size() - 1), kTenValues},
      {"SSID on MYCALL and words followed by text",
       "G0MYC-7\n G0USR  trailing\npw x\n 127.0.0.1\t#\n8010\n1\n900 secs\nID\nWIDE1\n3\n",
       kTenValues},
      {"MYCALL starting with a blank",
       " G0MYC\nG0USR\npw\n127.0.0.1\n8010\n1\n900\nID\nWIDE1\n3\n",
       {"", "G0USR", "pw", "127.0.0.1", "8010", "1", "900", "ID", "WIDE1", "3"}},
      {"blank then # is a value line",
       " #c\n #u\npw\n127.0.0.1\n8010\n1\n900\nID\nWIDE1\n3\n",
       {"", "#u", "pw", "127.0.0.1", "8010", "1", "900", "ID", "WIDE1", "3"}},
      {"empty value line shifts the rest",
       "G0MYC\n\nG0USR\npw\n127.0.0.1\n8010\n1\n900\nID\nWIDE1\n",
       {"G0MYC", "", "G0USR", "pw", "127.0", "8010", "1", "900", "ID", "0"}},
      {"78-character comment is read whole", line_of(78, '#') + kTen, kTenValues},
      {"79-character comment leaves an empty value line",
       line_of(79, '#') + kTen,
       {"", "G0MYC", "G0USR", "pw", "127.0", "8010", "1", "900", "ID", "0"}},
      {"100-character comment: its last 21 characters are a value line",
       "#" + std::string(78, 'x') + "G2ABC" + std::string(16, 'y') + "\n" +
           kTen.substr(kTen.find('\n') + 1),
       {"G2ABCyyyy", "G0USR", "pw", "127.0.0.1", "8010", "1", "900", "ID", "WIDE1", "3"}},
      {"leading zeros, signs, letters after and letters only",
       "G0MYC\nG0USR\npw\n127.0.0.1\n08010\n1\n010abc\nID\nWIDE1\n+03\n",
       {"G0MYC", "G0USR", "pw", "127.0.0.1", "08010", "1", "10", "ID", "WIDE1", "3"}},
      {"numbers without digits and beyond 32 bits",
       "G0MYC\nG0USR\npw\n127.0.0.1\n8010\n1\n99999999999\nID\nWIDE1\nabc\n",
       {"G0MYC", "G0USR", "pw", "127.0.0.1", "8010", "1", "2147483647", "ID", "WIDE1", "0"}},
      {"values longer than their fields are cut",
       "G0MYCALLXYZ\nUSERNAME123\n" + std::string(78, 'p') +
           "\n127.0.0.1.2.3.4.5.6\n123456\nPORTNAME10\n9\nDESTCALL12\nDIGICALL12\n3\n",
       {"G0MYCALLX", "USERNAME1", std::string(78, 'p'), "127.0.0.1.2.3.4", "12345", "PORTNAME1",
        "9", "DESTCALL1", "DIGICALL1", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = read_text(c.file);
    EXPECT_EQ(read.result, 0) << read.out;
    EXPECT_EQ(values_of(read.settings), c.expected);
  }
}

TEST(ReadSettings, LongPasswordLinesArriveInPieces) {
  // 79 characters fill the line buffer, so the line end alone is the next value line.
  const Read read = read_text("G0MYC\nG0USR\n" + std::string(79, 'p') +
                              "\n127.0.0.1\n8010\n1\n900\nID\nWIDE1\n3\n");
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(values_of(read.settings), (Values{"G0MYC", "G0USR", std::string(79, 'p'), "", "127.0",
                                              "8010", "1", "900", "ID", "0"}));
}

TEST(ReadSettings, SummaryNamesTheDigipeaterUnlessNull) {
  const struct {
    const char* digi_line;
    const char* summary;
  } cases[] = {
      {"NULL", "CFG: CALL=G0MYC :: Beaconing to ID every 900secs MHCalls <3Hrs old.\n"},
      {"null", "CFG: CALL=G0MYC :: Beaconing to ID v null every 900secs MHCalls <3Hrs old.\n"},
      {"", "CFG: CALL=G0MYC :: Beaconing to ID v  every 900secs MHCalls <3Hrs old.\n"},
      {"WIDE1-1",
       "CFG: CALL=G0MYC :: Beaconing to ID v WIDE1-1 every 900secs MHCalls <3Hrs old.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digi_line);
    const Read read = read_text(std::string("G0MYC\nG0USR\npw\n127.0.0.1\n8010\n1\n900\nID\n") +
                                c.digi_line + "\n3\n");
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.out, c.summary);
  }
}

TEST(ReadSettings, RefusesFilesItCannotRunOn) {
  const struct {
    const char* name;
    std::string file;
    std::string out;
  } cases[] = {
      {"empty file", "", "CFG file ends after 0 of 10 values!\n"},
      {"comments only", "# one\n# two\n", "CFG file ends after 0 of 10 values!\n"},
      {"short file", "G0MYC\nG0USR\npw\n127.0.0.1\n8010\n1\n",
       "CFG file ends after 6 of 10 values!\n"},
      {"negative pause", "G0MYC\nG0USR\npw\n127.0.0.1\n8010\n1\n-5\nID\nNULL\n3\n",
       "CFG: CALL=G0MYC :: Beaconing to ID every -5secs MHCalls <3Hrs old.\n"
       "SLEEPPERIOD -5 is negative!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = read_text(c.file);
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.out, c.out);
  }
}

TEST(ReadSettings, TheShippedSampleGivesItsPlaceholders) {
  std::FILE* file = std::fopen(PELMIRAD_SOURCE_DIR "/packaging/pelmirad.ini", "r");
  ASSERT_NE(file, nullptr);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  const Read read = read_text(text);
  EXPECT_EQ(read.result, 0) << read.out;
  EXPECT_EQ(values_of(read.settings), (Values{"N0CALL", "sysop", "CHANGE-ME", "127.0.0.1", "8010",
                                              "1", "900", "ID", "NULL", "3"}));
}

TEST(ReadSettings, ArbitraryBytesStayInsideTheFields) {
  std::string file;
  for (int i = 0; i < 4000; ++i) file += static_cast<char>((i * 131 + 7) % 256);
  const Read read = read_text(file);
  // Whatever it read, every text field is terminated within its capacity: looked for inside the
  // field only, since reading an unterminated one as text would already run past its end.
  const char* base = reinterpret_cast<const char*>(&read.settings);
  for (const SettingField& field : kSettingFields) {
    if (field.kind == SettingKind::number) continue;
    EXPECT_NE(std::memchr(base + field.offset, '\0', field.size), nullptr) << field.name;
  }
}

}  // namespace
