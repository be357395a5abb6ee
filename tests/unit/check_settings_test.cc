// pelmirad-check's reading of the settings: each mistake a sysop makes gives the finding that
// names it, with the setting and its line.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "check/report/report.h"
#include "check/report/settings_print.h"
#include "check/report/settings_record.h"
#include "check/settings/settings_check.h"
#include "file_text.h"
#include "secret_pieces.h"
#include "station.h"
#include "test_support.h"
#include "unquoted.h"

namespace {

struct Checked {
  std::string out;
  int errors = 0;
  int warnings = 0;
  SettingsRecord settings;
};

Checked check(const std::string& text, bool readable_by_all = false) {
  std::FILE* file = test::file_holding(text);
  std::FILE* out = std::tmpfile();
  Report report(out);
  Checked checked;
  check_settings(file, readable_by_all, report, checked.settings);
  checked.errors = report.errors();
  checked.warnings = report.warnings();
  checked.out = test::file_text(out);
  std::fclose(file);
  std::fclose(out);
  return checked;
}

// The ten values of a good file, each a line of its own, to be changed one at a time.
std::vector<std::string> good_values() {
  return test::Station()
      .set(Setting::MYCALL, "G0ABC")
      .set(Setting::USERNAME, "sysop")
      .set(Setting::PASSWD, "secret-pw")
      .set(Setting::SLEEPPERIOD, "900")
      .values();
}

std::string file_of(const std::vector<std::string>& lines) {
  return test::settings_file(lines);
}

std::string with(int index, const std::string& value) {
  std::vector<std::string> lines = good_values();
  lines[static_cast<std::size_t>(index)] = value;
  return file_of(lines);
}

TEST(CheckSettings, AGoodFileHasNoFindingAndShowsNoPassword) {
  const Checked c = check(file_of(good_values()));
  EXPECT_EQ(c.errors, 0) << c.out;
  EXPECT_EQ(c.warnings, 0) << c.out;
  EXPECT_NE(c.out.find("  line   2  MYCALL      G0ABC\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("  line   4  PASSWD      ******** (9 characters)\n"), std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("  line  10  DIGI        NULL (no digipeater)\n"), std::string::npos);
  EXPECT_EQ(c.out.find("secret"), std::string::npos);
  EXPECT_TRUE(c.settings.starts());
}

TEST(CheckSettings, EachMistakeGivesItsFinding) {
  const std::string long_comment = "#" + std::string(99, 'c');
  const std::string long_password(79, 'p');
  std::vector<std::string> shifted = good_values();
  shifted.insert(shifted.begin() + 3, "");
  shifted.pop_back();
  std::vector<std::string> after_long_comment = good_values();
  after_long_comment.insert(after_long_comment.begin() + 5, long_comment);
  std::vector<std::string> trailing = good_values();
  trailing.push_back("4");
  // The password moved out of its place, in each shape a sysop's file takes.
  std::string cr_alone;
  for (const std::string& line : good_values()) cr_alone += line + "\r";
  std::vector<std::string> above_password = good_values();
  above_password.insert(above_password.begin() + 2, "");
  std::vector<std::string> noted = good_values();
  noted.insert(noted.begin() + 3, "the node:");
  noted.pop_back();
  std::vector<std::string> after_user = good_values();
  after_user[1] = "sysop secret-pw";
  after_user.erase(after_user.begin() + 2);
  const std::string long_secret = "secret-pw" + std::string(74, 'k') + "-tail";
  std::vector<std::string> empty_digi = good_values();
  empty_digi[8] = "";
  std::vector<std::string> empty_digi_note = empty_digi;
  // A comment of 79 characters: pelmirad's read ends before its LF, which is left for UI.
  std::vector<std::string> after_cut_comment = good_values();
  after_cut_comment.insert(after_cut_comment.begin() + 7, "#" + std::string(78, 'c'));
  after_cut_comment.pop_back();
  std::vector<std::string> indented = good_values();
  indented.insert(indented.begin() + 7, " # the beacon's destination");
  empty_digi_note.push_back("beacon settings for the club node");
  // A note after the tenth value whose first word reads as the hours.
  std::vector<std::string> empty_digi_73 = empty_digi;
  empty_digi_73.push_back("73 de M0AAA");
  std::string utf16 = "\xff\xfe";
  for (const char c : file_of(good_values())) utf16 += std::string(1, c) + '\0';
  const struct {
    const char* name;
    std::string text;
    std::string finding;               // a whole finding line, or its start
    bool error;                        // at least one error, or none
    std::string secret = "secret-pw";  // the line the sysop meant as the password
  } cases[] = {
      {"an empty line shifts the values", file_of(shifted),
       ":5: error: TELNETIP: an empty line is taken as this value", true},
      // One cause, one finding: what it moved is listed beneath it and not counted.
      {"the shift shows as text in a number", file_of(shifted),
       ":11: note: MHHOURS: \"NULL\" is read as 0 hours", true},
      {"and as an address in the port", file_of(shifted),
       ":6: note: TELNETPORT: \"127.0.0.1\" is read as port 127\n    pelmirad connects "
       "there, reading the number it starts with\n",
       true},
      {"a comment of 100 characters", file_of(after_long_comment),
       ":7: error: MHPORT: the rest of the comment on line 7 is taken as this value\n    the "
       "line has 100 characters",
       true},
      {"a password of 79 characters", with(2, long_password),
       ":4: error: PASSWD: the line is longer than pelmirad reads whole\n    it has 79 characters, "
       "and pelmirad reads 78 whole",
       true, long_password},
      {"its line end becomes the next value", with(2, long_password),
       "  line   4  TELNETIP    (empty)\n", true, long_password},
      {"a file that ends early", "G0ABC\nsysop\npw\n",
       ": error: TELNETIP: the file ends after 3 of 10 values", true},
      {"a number setting that holds text", with(6, "often"),
       ":8: error: SLEEPPERIOD: \"often\" is read as 0 seconds\n", true},
      {"a user name cut at 9 characters", with(1, "sysop-of-node"),
       ":3: error: USERNAME: the value is cut at 9 characters\n    pelmirad keeps only the first "
       "9 of its 13 characters",
       true},
      {"words after the password, never shown", with(2, std::string(70, 'x') + " y"),
       ":4: warning: PASSWD: the line holds more than one word", false,
       std::string(70, 'x') + " y"},
      {"an address cut at 15 characters", with(3, "192.168.100.1000"),
       ":5: error: TELNETIP: \"192.168.100.1000\" is read as \"192.168.100.100\"\n    pelmirad "
       "keeps only the first 15 of its 16 characters",
       true},
      {"MYCALL after a blank", with(0, " G0ABC"),
       ":2: error: MYCALL: empty, since the line starts with a blank", true},
      {"an empty user name, where nothing moved", with(1, "   "),
       ":3: error: USERNAME: empty\n    the node refuses the login", true},
      {"the packaged password", with(2, "CHANGE-ME"),
       ":4: error: PASSWD: still the packaged CHANGE-ME", true, ""},
      {"the placeholder after an edit on Windows", with(2, "CHANGE-ME\r"),
       ":4: error: PASSWD: still the packaged CHANGE-ME", true, ""},
      {"a host name", with(3, "node.local"),
       ":5: error: TELNETIP: ******** is no IPv4 address\n    pelmirad looks up "
       "no host names, and connects to 255.255.255.255 instead;\n    write the node's IPv4 "
       "address\n",
       true},
      // Addresses as pelmirad reads them.
      {"a shortened address", with(3, "127.1"), "  line   5  TELNETIP    127.1 (127.0.0.1)\n",
       false},
      // Another address than the one a person reads is another node, or none.
      {"a leading zero is octal", with(3, "127.0.0.010"),
       ":5: error: TELNETIP: \"127.0.0.010\" is read as 127.0.0.8\n    a part with a leading 0 "
       "is octal",
       true},
      {"a leading zero that octal reads as a person does", with(3, "127.0.0.01"),
       ":5: warning: TELNETIP: \"127.0.0.01\" is read as 127.0.0.1, as meant\n", false},
      {"a 9 after a leading zero is no octal digit", with(3, "127.0.0.09"),
       ":5: error: TELNETIP: \"127.0.0.09\" is no IPv4 address\n    its part \"09\" has a leading "
       "0, which makes it octal, and 9 is no octal\n    digit; pelmirad connects to "
       "255.255.255.255 instead\n",
       true},
      {"a port above 65535, as the connect uses it", with(4, "65546"),
       "  line   6  TELNETPORT  65546 (port 10)\n", true},
      {"port 0", with(4, "0"),
       ":6: error: TELNETPORT: \"0\" is read as port 0\n    no node listens there", true},
      // Numbers and ports as pelmirad and the node read them: the number at the start.
      {"a port with text after it", with(4, "8010x"),
       ":6: warning: TELNETPORT: \"8010x\" is read as port 8010\n    pelmirad connects there",
       false},
      {"a radio port with a letter after it", with(5, "1A"),
       ":7: warning: MHPORT: \"1A\" is port 1 to the node\n", false},
      {"a radio port with a no-break space after it", with(5, "1\xc2\xa0"),
       ":7: warning: MHPORT: the value holds a no-break space at column 2, after the value\n",
       false},
      {"minutes meant", with(6, "10m"),
       ":8: error: SLEEPPERIOD: \"10m\" is read as 10 seconds where 600 seconds are meant\n", true},
      {"and so the channel is flooded, which follows from it", with(6, "10m"),
       ":8: note: SLEEPPERIOD: a beacon every 10 seconds floods a shared channel\n", true},
      {"a thousands separator", with(6, "1,800"),
       ":8: error: SLEEPPERIOD: \"1,800\" is read as 1 second where 1800 seconds are meant\n",
       true},
      {"a hexadecimal pause", with(6, "0x258"),
       ":8: error: SLEEPPERIOD: \"0x258\" is read as 0 seconds where 600 seconds are meant\n",
       true},
      {"the pause's own unit", with(6, "600s"),
       ":8: warning: SLEEPPERIOD: \"600s\" is read as 600 seconds\n", false},
      {"a unit in capitals", with(6, "10M"),
       ":8: error: SLEEPPERIOD: \"10M\" is read as 10 seconds where 600 seconds are meant\n", true},
      // The number used is the number a person reads, with a stray byte after it: no password
      // is a number, and the word is shown as it stands.
      {"a stray quote after the pause", with(6, "600\""),
       ":8: warning: SLEEPPERIOD: \"600\\\"\" is read as 600 seconds\n    pelmirad reads the "
       "number it starts with\n",
       false},
      {"a stray backslash after the pause", with(6, "600\\"),
       ":8: warning: SLEEPPERIOD: \"600\\\\\" is read as 600 seconds\n    pelmirad reads the "
       "number it starts with\n",
       false},
      {"a fraction of an hour", with(9, "2.5"),
       ":11: error: MHHOURS: \"2.5\" is read as 2 hours where 2.5 hours are meant\n", true},
      {"a port cut by the reader", with(4, "123456"),
       ":6: error: TELNETPORT: \"123456\" is read as port 12345\n    pelmirad keeps only its first "
       "5 characters",
       true},
      {"a semicolon in the path", with(8, "MB7DIG;"),
       ":10: error: DIGI: the node ends pelmirad's unproto line at the \";\"\n    it sends what "
       "follows as a UI frame of its own, before each beacon\n",
       true},
      {"a semicolon after the radio port", with(5, "1;"),
       ":7: error: MHPORT: the node ends pelmirad's \"mhv\" and unproto lines at the \";\"\n",
       true},
      {"a port above 65535", with(4, "70000"),
       ":6: error: TELNETPORT: \"70000\" is read as port 4464\n    its low 16 bits", true},
      {"a port name", with(5, "vhf"),
       ":7: error: MHPORT: \"vhf\" is no port to the node\n    it answers "
       "\"Invalid Port\"",
       true},
      {"a negative pause", with(6, "-5"),
       ":8: error: SLEEPPERIOD: negative\n    pelmirad refuses to start", true},
      // A pause that floods the channel keeps the station off the air.
      {"no pause", with(6, "0"), ":8: error: SLEEPPERIOD: 0 runs the cycles back to back", true},
      {"a short pause", with(6, "120"), ":8: warning: SLEEPPERIOD: a beacon every 120", false},
      {"a destination too long", with(7, "BEACONS"),
       ":9: error: UI: the node takes \"BEACONS\" for no callsign", true},
      {"an SSID above 15", with(8, "MB7DIG-16"),
       ":10: error: DIGI: the node takes \"MB7DIG-16\" for no callsign", true},
      {"null in lower case puts a path via NULL on air", with(8, "null"),
       ":10: error: DIGI: \"null\" names a digipeater of that call\n    only NULL", true},
      {"an empty DIGI, where nothing moved", file_of(empty_digi),
       ":10: warning: DIGI: empty\n    pelmirad ends its unproto line in \" v \" with no call "
       "after it, which the\n    node takes as no digipeater; NULL says none plainly",
       false},
      {"MYCALL in lower case lets the station's own calls on air", with(0, "g0abc"),
       ":2: error: MYCALL: \"g0abc\" has lower-case letters, which keep out no call\n    the node "
       "lists every call in upper case",
       true},
      {"a byte order mark before MYCALL", "\xef\xbb\xbf" + file_of(good_values()).substr(20),
       ":1: error: MYCALL: MYCALL is read empty\n    the file starts with a byte order mark, the "
       "UTF-8 signature some editors\n",
       true},
      {"a byte order mark before the first comment", "\xef\xbb\xbf" + file_of(good_values()),
       ":1: error: MYCALL: the comment on line 1 is read as MYCALL, empty\n    the file starts "
       "with a byte order mark",
       true},
      {"lines ended by CR alone", cr_alone,
       ":1: error: MYCALL: the line holds a CR that ends no line\n    the file's lines end in CR "
       "alone",
       true},
      {"an empty line above the password", file_of(above_password),
       ":4: error: PASSWD: an empty line is taken as this value", true},
      {"the password moved into the address", file_of(above_password),
       ":5: note: TELNETIP: ******** is no IPv4 address", true},
      {"a password line longer than the reader takes", with(2, long_secret),
       ":4: error: PASSWD: the line is longer than pelmirad reads whole\n", true, long_secret},
      // Where values move, the first error names the line that moved them.
      {"the password after the user name", file_of(after_user),
       ":3: error: USERNAME: the line holds two words, and only the first is this value\n    the "
       "second, meant for PASSWD, is ignored, and every later value moves up one\n    setting",
       true},
      {"and what it moved is beneath it", file_of(after_user),
       ":8: note: SLEEPPERIOD: \"ID\" is read as 0", true},
      {"a note where a value stands", file_of(noted),
       ":5: error: TELNETIP: a line of text that is no value is taken as this value\n    every "
       "later value moves down one setting; a comment has \"#\" as its very\n    first character",
       true},
      {"no hours", with(9, "0"), ":11: error: MHHOURS: 0 or less\n    no station is ever picked",
       true},
      // Hours beyond a day: as 24, unless they are minutes.
      {"more than a day", with(9, "48"),
       ":11: warning: MHHOURS: 48 hours is more than a day\n    pelmirad announces the day's "
       "stations, as 24 would",
       false},
      {"every station of the day", with(9, "999"),
       ":11: warning: MHHOURS: 999 hours is more than a day", false},
      {"minutes meant", with(9, "180"),
       ":11: error: MHHOURS: 180 hours is very likely minutes\n    180 minutes is 3 hours, and "
       "MHHOURS counts hours; write 3\n",
       true},
      {"four hours in minutes", with(9, "240"),
       ":11: error: MHHOURS: 240 hours is very likely minutes\n    240 minutes is 4 hours, and "
       "MHHOURS counts hours; write 4\n",
       true},
      // A beacon no sysop means: to the station's own call, or via it.
      {"the station's own call as the destination", with(7, "G0ABC-1"),
       ":9: error: UI: the beacon goes to the station's own call\n", true},
      {"the station's own call as the digipeater", with(8, "G0ABC"),
       ":10: error: DIGI: the beacon goes via the station's own call, which repeats nothing\n",
       true},
      // Text after a value is a comment pelmirad ignores, as the file allows.
      {"words after the first", with(7, "ID the beacon's destination"),
       "  line   9  UI          ID\n", false},
      // Paths as the node reads them: split at blanks and commas, VIA words skipped.
      {"two digipeaters", with(8, "MB7DIG,X1"),
       ":10: note: DIGI: the node reads DIGI as 2 digipeaters, one after the other\n", false},
      {"the word via before the digipeater", with(8, "via MB7DIG"),
       ":10: error: DIGI: the node skips \"via\", so the beacon goes out with no digipeater\n",
       true},
      // A beacon via a digipeater called NONE is not the beacon meant.
      {"none where NULL is meant", with(8, "none"),
       ":10: error: DIGI: the node takes \"none\" for a digipeater's call", true},
      {"milliseconds meant", with(6, "900000"),
       ":8: warning: SLEEPPERIOD: more than a day between beacons", false},
      {"a password the node's USER line cannot hold", with(2, "kq;zv7xm"),
       ":4: error: PASSWD: the password holds a \",\" or \";\", which no login of the node has\n",
       true, "kq;zv7xm"},
      {"a no-break space pasted after the password", with(2, "secret-pw\xc2\xa0"),
       ":4: error: PASSWD: the value holds a no-break space at column 10\n    an editor shows it "
       "as "
       "a blank, or not at all, but pelmirad takes its bytes\n",
       true},
      {"a password written with # first", with(2, "#secret-pw"),
       ":4: error: a value written with \"#\" first is skipped as a comment\n", true, "#secret-pw"},
      {"and the short file is its consequence", with(2, "#secret-pw"),
       ": note: MHHOURS: the file ends after 9 of 10 values", true, "#secret-pw"},
      {"a file saved as UTF-16", utf16,
       ":1: error: MYCALL: the file is saved as UTF-16, two bytes a character\n", true},
      {"a link to /dev/zero", std::string(5000, '\0'),
       ":1: error: MYCALL: the file holds nothing but zero bytes", true},
      {"an empty DIGI and a note after the tenth value move nothing", file_of(empty_digi_note),
       ":10: warning: DIGI: empty", false},
      {"nor where the note starts with what reads as the hours", file_of(empty_digi_73),
       ":10: warning: DIGI: empty", false},
      {"zero bytes after the tenth value, which pelmirad never reads",
       file_of(good_values()) + std::string("ab\0\0cd\n", 7),
       ": warning: the file holds 2 zero bytes after the lines pelmirad reads", false},
      {"a comment cut where only its line end is left", file_of(after_cut_comment),
       ":9: error: UI: the rest of the comment on line 9 is taken as this value\n    the line has "
       "79 characters, and pelmirad reads a line in pieces of 79 bytes,\n",
       true},
      {"an indented comment is a value", file_of(indented),
       ":9: error: UI: a comment with a blank before its \"#\" is taken as this value\n", true},
      {"and what it moved is listed beneath it", file_of(indented),
       ":11: note: MHHOURS: \"NULL\" is read as 0 hours", true},
      {"a line after the tenth value", file_of(trailing),
       ":12: warning: pelmirad stops after ten values", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked checked = check(c.text);
    // A finding from its line on, or a line of the report whole.
    EXPECT_NE(checked.out.find((c.finding[0] == ':' ? "\npelmirad.ini" : "\n") + c.finding),
              std::string::npos)
        << "WANT<" << c.finding << ">\n"
        << checked.out;
    if (c.error) {
      EXPECT_GT(checked.errors, 0) << checked.out;
    } else {
      EXPECT_EQ(checked.errors, 0) << checked.out;
    }
    // Each finding's first line is its whole fact, short enough for a terminal; its reason is
    // wrapped at 80 columns.
    for (std::size_t at = 0; at < checked.out.size();) {
      const std::size_t end = checked.out.find('\n', at);
      const std::string line = checked.out.substr(at, end - at);
      at = end + 1;
      if (line.rfind("pelmirad.ini", 0) == 0) {
        EXPECT_LE(line.size(), 100u) << line;
      } else if (line.rfind("    ", 0) == 0 && line.find('"') == std::string::npos) {
        EXPECT_LE(line.size(), 80u) << line;
      }
    }
    // Neither the password as pelmirad reads it nor any piece of the line the sysop meant for
    // it shows, whatever moved it.
    const std::string password = checked.settings.values.PASSWD.data();
    if (password.size() > 2 && password != "CHANGE-ME") {
      EXPECT_EQ(checked.out.find(password), std::string::npos) << checked.out;
    }
    EXPECT_EQ(test::shown_piece(checked.out, c.secret), "") << checked.out;
  }
}

// What cannot be the password is shown as it stands, wherever the file's shape put it: a number, an
// address, a comment mark, NULL, a call; and where every line stands where its sysop meant it,
// whatever a value's own slip.
TEST(CheckSettings, WhatCannotBeThePasswordIsShownAsItStands) {
  std::vector<std::string> swapped = good_values();
  std::swap(swapped[3], swapped[4]);
  // bpq32.cfg's own comments, ";" first, above the values.
  std::vector<std::string> semicolons = good_values();
  semicolons.insert(semicolons.begin(), {";", "; pelmirad", ";", ";"});
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"an address and its port", with(3, "127.0.0.1:8010"),
       ":5: error: TELNETIP: \"127.0.0.1:8010\" is no IPv4 address"},
      {"the address where the port belongs", file_of(swapped),
       "  line   6  TELNETPORT  127.0 (port 127)\n"},
      {"a lone comment mark where a value stands", file_of(semicolons),
       "  line   5  TELNETIP    ; (255.255.255.255)\n"},
      {"and the values it moved", file_of(semicolons), "  line   6  TELNETPORT  G0ABC (port 0)\n"},
      {"a destination too long in a file in place", with(7, "BEACONS"),
       "  line   9  UI          BEACONS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked checked = check(c.text);
    EXPECT_NE(checked.out.find((c.shown[0] == ':' ? "\npelmirad.ini" : "\n") + c.shown),
              std::string::npos)
        << checked.out;
  }
}

// Where a value pelmirad prints or the node transmits may hold the password, the password would go
// out in clear: an error of its own, which keeps the station off the air at its start. So is the
// mark the print of the settings writes in place of the login.
TEST(CheckSettings, ThePasswordNeverGoesOnAirNorIntoTheJournal) {
  std::vector<std::string> semicolons = good_values();
  semicolons.insert(semicolons.begin(), {";", "; pelmirad", ";", "; the node", ";"});
  const struct {
    const char* name;
    std::string text;
    Setting setting;
    std::string finding;
  } cases[] = {
      {"the password moved onto UI by comments of the node's kind", file_of(semicolons),
       Setting::UI, ": UI: it may be the password\n    the node would send it on air in clear"},
      {"the password's own text as the destination", with(7, "secret-pw"), Setting::UI,
       ":9: error: UI: it may be the password\n    the node would send it on air in clear"},
      {"the password's own text as the digipeater", with(8, "secret-pw"), Setting::DIGI,
       ":10: error: DIGI: it may be the password"},
      {"digits of what may be the password as the pause", with(6, "1234abcd"), Setting::SLEEPPERIOD,
       ":8: error: SLEEPPERIOD: its digits may be a piece of the password\n    pelmirad prints "
       "the number in its CFG line"},
      {"the print's mark in place of the password", with(2, std::string(kMark)), Setting::PASSWD,
       ":4: error: PASSWD: still ********\n    that is the mark pelmirad-check --print-settings "
       "writes"},
      {"and of the user name", with(1, std::string(kMark)), Setting::USERNAME,
       ":3: error: USERNAME: still ********"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked checked = check(c.text);
    EXPECT_NE(checked.out.find(c.finding), std::string::npos) << checked.out;
    EXPECT_GT(checked.errors, 0) << checked.out;
    EXPECT_TRUE(checked.settings.row(c.setting).off_air) << checked.out;
    EXPECT_TRUE(checked.settings.stops_the_start()) << checked.out;
    EXPECT_EQ(test::shown_piece(checked.out, "secret-pw"), "") << checked.out;
  }
}

// Each cause is told as itself, at its own line, as one error, however many lines it moves; what
// it moves follows beneath it as notes.
TEST(CheckSettings, EachCauseIsToldAsItselfAtItsOwnLine) {
  const std::vector<std::string> good = good_values();
  const auto lines = [](std::vector<std::string> values, std::initializer_list<int> at,
                        const std::string& line) {
    int shift = 0;
    for (const int i : at) values.insert(values.begin() + i + shift++, line);
    return values;
  };
  std::vector<std::string> ruler = good;
  ruler[4] = "=22923";
  ruler.insert(ruler.begin() + 7, "-----------");
  std::vector<std::string> swapped = good;
  std::swap(swapped[3], swapped[4]);
  std::vector<std::string> slashes = good;
  slashes.insert(slashes.begin() + 2, "// the node's password");
  std::vector<std::string> bom_value = good;
  bom_value[3] = "\xef\xbb\xbf" + bom_value[3];
  std::vector<std::string> nbsp = good;
  nbsp[3] += "\xc2\xa0";
  std::vector<std::string> commented = good;
  for (std::string& line : commented) line += "   ; as the node has it";
  std::string rich = "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Courier;}}\n";
  for (const std::string& line : good) rich += line + "\\par\n";
  rich += "}\n";
  const struct {
    const char* name;
    std::string text;
    std::string first_error;  // the first error's whole first line, from its line on
    int errors;
  } cases[] = {
      {"two blank lines that group the settings", file_of(lines(good, {3, 6}, "")),
       ":5: error: TELNETIP: an empty line is taken as this value, and so is line 9\n", 1},
      {"three", file_of(lines(good, {1, 3, 6}, "")),
       ":3: error: USERNAME: an empty line is taken as this value, and so are lines 6 and 10\n", 1},
      {"comments of bpq32.cfg's kind at the top", file_of(lines(good, {0, 0, 0}, "; node")),
       ":2: error: MYCALL: a comment written after \";\" or \"//\" is taken as this value, and so "
       "are lines 3 and 4\n",
       1},
      {"a comment with // above the password, at the comment's line", file_of(slashes),
       ":4: error: PASSWD: a comment written after \";\" or \"//\" is taken as this value\n", 1},
      {"a byte order mark inside the file", file_of(lines(good, {3}, "\xef\xbb\xbf# node")),
       ":5: error: TELNETIP: a comment after a byte order mark is taken as this value\n", 1},
      {"a byte order mark before a value", file_of(bom_value),
       ":5: error: TELNETIP: the value holds a byte order mark at column 1\n", 1},
      {"a no-break space after the address", file_of(nbsp),
       ":5: error: TELNETIP: the value holds a no-break space at column 10\n", 1},
      {"a file saved as rich text", rich,
       ":1: error: the file is saved as rich text (RTF), not plain text\n", 1},
      // A value's own mistake is that value's; the ruler below it moves the values.
      {"a port whose key was deleted, above a ruler line", file_of(ruler),
       ":6: error: TELNETPORT: \"=22923\" is read as port 0\n", 2},
      {"a comment of 500 characters above MYCALL",
       file_of(lines(good, {0}, "#" + std::string(499, 'c'))),
       ":2: error: MYCALL: the rest of the comment on line 2 is taken as this value\n", 1},
      {"two values swapped", file_of(swapped),
       ":5: error: TELNETIP, TELNETPORT: TELNETIP and TELNETPORT are swapped\n", 1},
      {"a comment after every value, which pelmirad ignores", file_of(commented), "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked checked = check(c.text);
    EXPECT_EQ(checked.errors, c.errors) << checked.out;
    if (c.errors == 0) {
      EXPECT_EQ(checked.warnings, 0) << checked.out;
      continue;
    }
    // The first error, and no finding about another line before it.
    const std::size_t first = checked.out.find(": error: ");
    ASSERT_NE(first, std::string::npos) << checked.out;
    const std::size_t line = checked.out.rfind("\npelmirad.ini", first) + 13;
    EXPECT_EQ(checked.out.compare(line, c.first_error.size(), c.first_error), 0)
        << "WANT<" << c.first_error << ">\n"
        << checked.out;
  }
}

TEST(CheckSettings, WarnsOfAPasswordEveryUserCanRead) {
  const Checked open = check(file_of(good_values()), true);
  EXPECT_NE(open.out.find(":4: warning: PASSWD: every user of this machine can read the node "
                          "password\n    the file is readable by all; chmod o-r\n"),
            std::string::npos)
      << open.out;
  EXPECT_EQ(open.errors, 0);
}

TEST(CheckSettings, OneCauseOfAValueIsOneError) {
  // The unit pelmirad does not read is the cause; the flooding pause follows from it.
  EXPECT_EQ(check(with(6, "10m")).errors, 1);
  // A unit pelmirad reads as meant is no cause of what the pause itself is.
  const Checked seconds = check(with(6, "100s"));
  EXPECT_EQ(seconds.errors, 0) << seconds.out;
  EXPECT_EQ(seconds.warnings, 2) << seconds.out;
}

// A file written as an ini file, natural for a file named .ini, is one cause: pelmirad reads no
// names. What it then reads of each value follows from it, shown where it cannot be the login.
TEST(CheckSettings, AFileWrittenAsAnIniFileIsOneFinding) {
  for (const bool section : {true, false}) {
    SCOPED_TRACE(section ? "with [pelmirad]" : "without a section");
    std::vector<std::string> lines;
    if (section) lines.push_back("[pelmirad]");
    const std::vector<std::string> values = good_values();
    for (int s = 0; s < kSettingsValues; ++s) {
      lines.push_back(std::string(kSettingFields[s].name) + (section ? " = " : "=") +
                      values[static_cast<std::size_t>(s)]);
    }
    const Checked c = check(file_of(lines));
    EXPECT_EQ(c.errors, 1) << c.out;
    EXPECT_NE(c.out.find("\npelmirad.ini:2: error: written as an ini file, NAME=value\n"
                         "    pelmirad reads no names, only the ten values alone, one a line"),
              std::string::npos)
        << c.out;
    // The section line moves every value down one setting.
    EXPECT_NE(c.out.find(section ? ": note: TELNETPORT: \"TELNETIP\" is read as port 0\n"
                                 : ": note: TELNETPORT: \"TELNETPORT=8010\" is read as "
                                   "port 0\n"),
              std::string::npos)
        << c.out;
    EXPECT_EQ(test::shown_piece(c.out, "secret-pw"), "") << c.out;
    EXPECT_EQ(c.out.find("sysop"), std::string::npos) << c.out;
  }
}

// A host name this machine knows cannot be the password, and shows wherever it stands.
TEST(CheckSettings, ShowsAHostNameThatCannotBeThePassword) {
  const Checked c = check(with(3, "localhost"));
  EXPECT_NE(c.out.find("  line   5  TELNETIP    localhost (255.255.255.255)\n"), std::string::npos)
      << c.out;
  EXPECT_NE(c.out.find("\npelmirad.ini:5: error: TELNETIP: \"localhost\" is no IPv4 address\n"
                       "    pelmirad looks up no host names, and connects to 255.255.255.255 "
                       "instead;\n    write the node's IPv4 address, 127.0.0.1 for this machine\n"),
            std::string::npos)
      << c.out;
}

TEST(CheckSettings, ReadsCrLfLinesAsPelmiradDoes) {
  std::string text;
  for (const std::string& line : good_values()) text += line + "\r\n";
  const Checked c = check(text);
  EXPECT_EQ(c.errors, 0) << c.out;
  EXPECT_EQ(c.warnings, 0) << c.out;
  // 77 characters and CR LF fill one read; 78 do not.
  EXPECT_EQ(check(with(2, std::string(77, 'p') + "\r")).errors, 0);
  const Checked long_crlf = check(with(2, std::string(78, 'p') + "\r"));
  EXPECT_NE(long_crlf.out.find(":4: error: PASSWD: the line is longer than pelmirad reads whole\n"
                               "    it has 78 characters, and pelmirad reads 77 with CR LF line "
                               "ends whole"),
            std::string::npos)
      << long_crlf.out;
}

}  // namespace

// pelmirad's own reading of `text`: its result, and the values it stores.
int read_by_pelmirad(const std::string& text, station_settings& values) {
  std::FILE* file = test::file_holding(text);
  test::ConsoleCapture capture;
  const int result = readcfg(file, values, capture.console);
  std::fclose(file);
  return result;
}

std::string printed(const SettingsRecord& record) {
  std::FILE* out = std::tmpfile();
  print_settings(record, "pelmirad.ini", out);
  std::string text = test::file_text(out);
  std::fclose(out);
  return text;
}

// The print with each withheld value put back, as pelmirad stored it: the line after a setting's
// comment is its value.
std::string put_back(const std::string& print, const station_settings& values) {
  std::string text;
  int setting = -1;
  for (std::size_t start = 0; start < print.size();) {
    const std::size_t end = print.find('\n', start);
    std::string line = print.substr(start, end - start);
    start = end + 1;
    if (line.rfind("# ", 0) == 0) {
      setting = -1;
      for (int s = 0; s < kSettingsValues; ++s) {
        const std::string name(kSettingFields[s].name);
        if (line.compare(2, name.size(), name) == 0 &&
            (line[2 + name.size()] == ':' || line[2 + name.size()] == ',')) {
          setting = s;
        }
      }
    } else if (setting >= 0 && line == kMark) {
      const SettingField& field = kSettingFields[setting];
      line = field.kind == SettingKind::number ? std::to_string(number_field(values, field))
                                               : std::string(text_field(values, field));
      // A word that starts with '#' is written after a blank, as the print writes one.
      if (!line.empty() && line[0] == '#') line = " " + line;
    }
    text += line + "\n";
  }
  return text;
}

TEST(CheckSettings, ThePrintOfTheSettingsReadsBackToTheSameSettings) {
  // Every settings file of the suite's tables and of the fuzz targets' seeds, printed as pelmirad
  // reads it and read back by pelmirad.
  int files = 0, clean = 0;
  for (const char* folder : {"agreement", "check_settings"}) {
    const std::filesystem::path seeds =
        std::filesystem::path(PELMIRAD_SOURCE_DIR "/tests/fuzz/seeds") / folder;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string original{std::istreambuf_iterator<char>(in), {}};
      station_settings read;
      const int result = read_by_pelmirad(original, read);
      // A value of a whole read's length cannot stand on a line of its own.
      bool fits = true;
      for (const SettingField& field : kSettingFields) {
        fits = fits && (field.kind == SettingKind::number ||
                        std::strlen(text_field(read, field)) <= kLongestLine);
      }
      if (!fits) continue;
      ++files;
      const Checked c = check(original);
      const std::string print = printed(c.settings);
      EXPECT_EQ(print.find(test::kPassword), std::string::npos) << print;
      const std::string back = put_back(print, read);
      station_settings again;
      EXPECT_EQ(read_by_pelmirad(back, again), result) << print;
      for (const SettingField& field : kSettingFields) {
        if (field.kind == SettingKind::number) {
          EXPECT_EQ(number_field(again, field), number_field(read, field)) << field.name << print;
        } else {
          EXPECT_STREQ(text_field(again, field), text_field(read, field)) << field.name << print;
        }
      }
      if (c.errors > 0) continue;
      // A file with no error prints to a file with none, whose print prints the same: the
      // first print leaves out the stray text a value had, and what it withheld for it.
      ++clean;
      const Checked rechecked = check(back);
      EXPECT_EQ(rechecked.errors, 0) << back << rechecked.out;
      const std::string reprint = printed(rechecked.settings);
      EXPECT_EQ(printed(check(put_back(reprint, read)).settings), reprint) << back;
    }
  }
  EXPECT_GT(files, 200);
  EXPECT_GT(clean, 20);
}

// The print shows what it prints: a value whose comment it shows is never the mark, so that a
// pause with a stray quote prints as the number pelmirad uses. Installed as it stands, with the
// mark for the login, the print keeps the station off the air.
TEST(CheckSettings, APrintReadsBackAsPrintedAndItsMarkKeepsTheStationOffTheAir) {
  const Checked quoted_pause = check(with(6, "600\""));
  const std::string print = printed(quoted_pause.settings);
  EXPECT_NE(print.find("# SLEEPPERIOD: 600\n600\n"), std::string::npos) << print;
  station_settings back;
  EXPECT_EQ(read_by_pelmirad(print, back), 0) << print;
  EXPECT_EQ(back.SLEEPPERIOD, 600);
  const Checked installed = check(print);
  EXPECT_NE(installed.out.find(":5: error: USERNAME: still ********"), std::string::npos)
      << installed.out;
  EXPECT_TRUE(installed.settings.stops_the_start()) << installed.out;
}
