// pelmirad judges pelmirad-check. Each row is a settings file and a node: pelmirad runs one cycle
// against LinBPQ itself, and what it put on air is the verdict the check, plain and with
// --unproto, must agree with. A check that finds no error shows exactly the beacon that went on
// air; one that finds an error stands where nothing went on air, or something other than the
// beacon the sysop meant. Where --fix mends the row's file, pelmirad runs a cycle on the mended
// file too: the mended file has no more errors than the row's, and where its check finds none,
// the beacon the row meant goes on air. The check itself never puts anything on air, nor shows a
// piece of the password. Everything runs inside the test process's private network.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ax25.h"
#include "beacon/heard_list.h"
#include "check/linbpq/node_rules.h"
#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "check/session/node_check.h"
#include "check/session/pelmirad_read.h"
#include "check/session/recording.h"
#include "check/settings/settings_check.h"
#include "check/settings/settings_reading.h"
#include "check/settings/value_rules.h"
#include "console/console.h"
#include "cutting_relay.h"
#include "file_text.h"
#include "loopback.h"
#include "node/exchange.h"
#include "private_network.h"
#include "process.h"
#include "real_node.h"
#include "report_lines.h"
#include "secret_pieces.h"
#include "settings/settings.h"
#include "station.h"
#include "system/system.h"
#include "system/tcp_client.h"
#include "text/ascii.h"
#include "unquoted.h"

namespace {

constexpr char kUser[] = "sysop";
constexpr char kPassword[] = "Qx7-rn-pw";  // a test fixture, not a real secret
constexpr char kUserCall[] = "M0AAA";      // the USER entry's callsign, and MYCALL
constexpr char kPortMark[] = "@PORT@";     // the node's telnet port, once it is known

// The beacon the good file means: the stations the node heard, its own beacon repeated back
// left out, to ID via the digipeater.
constexpr char kMeantCalls[] = "G4ABC M0XYZ-3 \r";

enum class Node {
  usual,
  no_alias,        // the prompt is the node's call alone
  odd_alias,       // a hidden node's alias
  own_prompts,     // LOGINPROMPT and PASSWORDPROMPT of the sysop's own
  one_session,     // MAXSESSIONS=1, and pelmirad's cycle holds it while the check asks
  l3_only,         // the radio port is for internode traffic only
  ipv6_only,       // the telnet port listens on IPv6 alone
  stale_greeting,  // a session closed just before the check leaves its notices to the next
  // The USER entry's application field: NODE, which the node runs as a command after the login;
  // BBS, an application that is not running.
  node_command,
  application_down,
  plain_call,  // NODECALL without a digit, as templates write it, and no NODEALIAS
  // The USER entry's application is the node's BBS, running, which the station's login visits for
  // the first time.
  bbs_first_visit,
  // The USER entry's application connects out on the radio port, as a cluster's entry does.
  connect_out,
};

struct Row {
  std::string name;
  std::vector<std::string> lines;  // the settings file, a line each, its line ends added
  Node node = Node::usual;
  std::string line_end = "\n";
  bool utf16 = false;  // saved as UTF-16, little-endian with its byte order mark
  // pelmirad.ini in the working folder is a folder that holds the file, and the check is asked
  // without a path, as a sysop asks it there.
  bool folder = false;
  // The digipeaters the sysop meant; the good file's unless the row changes DIGI.
  std::vector<std::string> meant_digis = {test::kDigipeater};
  // The call the station's beacon goes out under, as the sysop meant it, and the one the node's
  // USER entry gives the session; the good file's unless the row changes them.
  std::string meant_source = kUserCall, session_call = kUserCall;
  // A finding the plain check must make.
  std::string says{};
  // The pause and the age the sysop meant, which the one cycle's beacon does not show but
  // pelmirad's summary line does.
  int meant_period = 3600, meant_hours = 3;
  // A row of one value mistyped, whose meaning is known: a check without an error must see the
  // pause and the age meant in pelmirad's summary line too.
  bool mistyped = false;
  // The node's connect text, as its configuration writes it ("\n" a line break); empty for its
  // default.
  std::string connect_text = "";
  // The check and pelmirad reach the node through a relay that cuts its bytes into pieces of a
  // few bytes, a few milliseconds apart; a check straight to the node must say the same.
  bool cut = false;
  // A way the node's login goes on after the password: pelmirad's own one read on the node, and
  // the read the check hands pelmirad's reader, are put side by side.
  bool side_by_side = false;
};

// A row of a way the node's login goes on, its reads put side by side.
Row login_form(std::string name, Node node, std::vector<std::string> lines) {
  Row row{std::move(name), std::move(lines), node};
  row.side_by_side = true;
  return row;
}

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

std::vector<std::string> good_lines() {
  std::vector<std::string> lines = {"# pelmirad settings"};
  for (const std::string& value : test::Station()
                                      .set(Setting::MYCALL, kUserCall)
                                      .set(Setting::USERNAME, kUser)
                                      .set(Setting::PASSWD, kPassword)
                                      .set(Setting::TELNETPORT, kPortMark)
                                      .set(Setting::SLEEPPERIOD, "3600")
                                      .set(Setting::DIGI, test::kDigipeater)
                                      .values()) {
    lines.push_back(value);
  }
  return lines;
}

// The good file with value `index` (0 for MYCALL) written as `value`.
Row with(std::string name, std::size_t index, std::string value) {
  Row row{std::move(name), good_lines()};
  row.lines[index + 1] = std::move(value);
  return row;
}

// `row`, whose station's call is `call`.
Row meant_from(Row row, std::string call) {
  row.meant_source = std::move(call);
  return row;
}

// The good file with DIGI written as `value`, meant as `meant`.
Row digi(std::string name, std::string value, std::vector<std::string> meant) {
  Row row = with(std::move(name), 8, std::move(value));
  row.meant_digis = std::move(meant);
  return row;
}

const char* kValueNames[] = {"Mycall", "Username",    "Passwd", "Telnetip", "Telnetport",
                             "Mhport", "Sleepperiod", "Ui",     "Digi",     "Mhhours"};

// What people type and paste into a value: a unit or a separator after a number, a sign, quotes,
// every kind of blank, and letters that look like digits or like Latin ones.
struct Typed {
  const char* name;
  const char* before;
  const char* after;
  int seconds = 0;  // a unit after a number: what it counts in seconds
};

constexpr Typed kTyped[] = {
    {"WithSecondsAfter", "", "s", 1},
    {"WithMinutesAfter", "", "m", 60},
    {"WithHoursAfter", "", "h", 3600},
    {"WithACommaAfter", "", ","},
    {"WithAFullStopAfter", "", "."},
    {"WithASemicolonAfter", "", ";"},
    {"WithASlashAfter", "", "/"},
    {"WithAPlusBefore", "+", ""},
    {"WithAMinusAfter", "", "-"},
    {"InDoubleQuotes", "\"", "\""},
    {"InSingleQuotes", "'", "'"},
    {"WithABlankAfter", "", " "},
    {"WithATabAfter", "", "\t"},
    {"WithANoBreakSpaceAfter", "", "\xc2\xa0"},
    {"WithAZeroWidthSpaceAfter", "", "\xe2\x80\x8b"},
    {"WithABlankBefore", " ", ""},
};

// Letters that look like others: the first of each pair in the value, written as the second.
struct LookAlike {
  const char* name;
  const char* written;
  const char* as;
};

constexpr LookAlike kLookAlikes[] = {
    {"WithAnOForTheZero", "0", "O"},
    {"WithAnLForTheOne", "1", "l"},
    {"WithACyrillicA", "A", "\xd0\x90"},
    {"WithACyrillicO", "O", "\xd0\x9e"},
};

// Each value but the login's, as people mistype it; each row means the good file's beacon.
std::vector<Row> value_rows() {
  const std::vector<std::string> good = good_lines();
  std::vector<Row> rows;
  for (std::size_t value = 0; value < kSettingsValues; ++value) {
    const Setting setting = setting_at(static_cast<int>(value));
    if (setting == Setting::USERNAME || setting == Setting::PASSWD) continue;
    const std::string name = kValueNames[value];
    const std::string line = good[value + 1];
    for (const Typed& typed : kTyped) {
      Row row = with(name + typed.name, value, typed.before + line + typed.after);
      row.mistyped = true;
      // A pause or an age with a unit means that many of its unit; an age in seconds or minutes
      // means none of the hours pelmirad counts.
      if (typed.seconds != 0 && setting == Setting::SLEEPPERIOD) {
        row.meant_period *= typed.seconds;
      } else if (typed.seconds != 0 && setting == Setting::MHHOURS) {
        row.meant_hours = typed.seconds == 3600 ? row.meant_hours : -1;
      }
      rows.push_back(row);
    }
    for (const LookAlike& look : kLookAlikes) {
      const std::size_t at = line.find(look.written);
      if (at == std::string::npos || line == kPortMark) continue;
      std::string mistyped = line;
      mistyped.replace(at, std::string(look.written).size(), look.as);
      rows.push_back(with(name + look.name, value, mistyped));
      rows.back().mistyped = true;
    }
  }
  return rows;
}

// The good file on a node whose connect text is `text`.
Row connect_text(std::string name, std::string text) {
  Row row = login_form(std::move(name), Node::usual, good_lines());
  row.connect_text = std::move(text);
  return row;
}

// The longest connect text the node's configuration takes: its reader drops a longer CTEXT line
// for the node's default text.
std::string longest_connect_text() {
  std::string text;
  for (int line = 1; text.size() < 230; ++line) {
    text += "Line " + std::to_string(line) + " of the welcome\\n";
  }
  return text;
}

// Rows whose node's bytes reach the check and pelmirad cut into pieces.
std::vector<Row> cut_rows(const std::vector<Row>& all) {
  std::vector<Row> rows;
  for (const Row& row : all) {
    if (row.name != "AGoodFile" && row.name != "AConnectTextOfSeveralLines" &&
        row.name != "PromptsOfTheSysopsOwn" && row.name != "AnUnknownUser" &&
        row.name != "NoSuchPort" && row.name != "PasswdEmpty" && row.name != "Direct") {
      continue;
    }
    rows.push_back(row);
    rows.back().name += "CutIntoPieces";
    rows.back().cut = true;
  }
  return rows;
}

std::vector<Row> rows() {
  std::vector<Row> all = {
      {"AGoodFile", good_lines()},
      digi("Direct", "NULL", {}),
      digi("TwoDigipeaters", "MB7DIG,X1", {"MB7DIG", "X1"}),
      digi("TheWordViaBeforeTheDigipeater", "via MB7DIG", {"MB7DIG"}),
      digi("NoneForNoDigipeater", "none", {}),
      digi("NullInLowerCase", "null", {}),
      with("AShortenedAddress", 3, "127.1"),
      with("AnOctalAddressThatInetAddrRefuses", 3, "127.0.0.09"),
      with("AHostName", 3, "localhost"),
      with("MillisecondsMeant", 6, "900000"),
      with("MycallInLowerCase", 0, "m0aaa"),
      meant_from(with("MycallNotTheSessionsCall", 0, "G0ZZZ"), "G0ZZZ"),
      // The node's own call, where the session goes out under the USER entry's call.
      meant_from(with("MycallTheNodesCall", 0, test::kNodeCall), test::kNodeCall),
      // The node's USER line gives the session another call than the station's: a letter O
      // for the zero.
      [] {
        Row row{"AUserLineWithAnotherCall", good_lines()};
        row.session_call = "MOAAA";
        row.says = "error: MYCALL, node: the node sends the beacon under \"MOAAA\"";
        return row;
      }(),
      // A station heard whose call begins with MYCALL, which pelmirad keeps out as its own.
      [] {
        Row row = meant_from(with("AShortMycallThatKeepsOutALongerCall", 0, "G4AB"), "G4AB");
        row.session_call = "G4AB";
        row.says = "warning: MYCALL: pelmirad never announces \"G4ABC\"";
        return row;
      }(),
      // Beacons no sysop means: to the station's own call or via it, to the node's own call or
      // via the node itself, and minutes taken for hours.
      with("UiTheStationsOwnCall", 7, kUserCall),
      digi("DigiTheStationsOwnCall", kUserCall, {test::kDigipeater}),
      with("UiTheNodesCall", 7, test::kNodeCall),
      digi("DigiTheNodesCall", test::kNodeCall, {test::kDigipeater}),
      digi("DigiTheNodesAlias", test::kNodeAlias, {test::kDigipeater}),
      [] {
        Row row = with("MhhoursInMinutes", 9, "180");
        row.mistyped = true;
        return row;
      }(),
      with("APasswordWithHashFirst", 2, std::string("#") + kPassword),
      with("APasswordWithASemicolon", 2, "Qx7;rn-pw"),
      with("ANoBreakSpaceAfterThePassword", 2, std::string(kPassword) + "\xc2\xa0"),
      with("UiInTypographicQuotes", 7, "\xe2\x80\x9cID\xe2\x80\x9d"),
      with("AUiOfSevenLetters", 7, "BEACONS"),
      with("AnUnknownUser", 1, "nobody"),
      with("NoSuchPort", 5, "7"),
      with("ThePortThatHeardNobody", 5, "4"),
      login_form("ANodeWithoutAnAlias", Node::no_alias, good_lines()),
      login_form("AHiddenNodesAlias", Node::odd_alias, good_lines()),
      login_form("PromptsOfTheSysopsOwn", Node::own_prompts, good_lines()),
      login_form("AUserEntryThatRunsANodeCommand", Node::node_command, good_lines()),
      login_form("AUserEntryWhoseApplicationIsNotRunning", Node::application_down, good_lines()),
      login_form("ANodeCallWithoutADigitAndNoAlias", Node::plain_call, good_lines()),
      [] {
        Row row{"AUserEntryWhoseApplicationIsTheBbsOnAFirstVisit", good_lines(),
                Node::bbs_first_visit};
        row.says = "error: USERNAME: the login lands in an application";
        return row;
      }(),
      [] {
        Row row{"AUserEntryWhoseApplicationConnectsOut", good_lines(), Node::connect_out};
        row.says = "error: USERNAME: the login makes the node connect out\n";
        return row;
      }(),
      {"ASessionHeldByPelmirad", good_lines(), Node::one_session},
      {"APortForInternodeTrafficOnly", good_lines(), Node::l3_only},
      {"ATelnetPortOnIpv6Only", good_lines(), Node::ipv6_only},
      login_form("AGreetingAfterARecentSession", Node::stale_greeting, good_lines()),
      connect_text("AConnectTextOfSeveralLines",
                   "Welcome to the Anytown packet node!\\nEnter ? for commands\\n\\n"),
      connect_text("AConnectTextWithBlankLines", "\\n\\nWelcome\\n\\n\\nSee you\\n\\n"),
      connect_text("AConnectTextInOneLine", "Welcome"),
      connect_text("AConnectTextAsLongAsTheNodeTakes", longest_connect_text()),
      connect_text("AConnectTextWithTheChecksOwnWords",
                   "user: password: No Free Sessions\\nToo many attempts - Disconnected\\n"
                   "Sorry, Application BBS is not running\\nInvalid Port\\nOk\\n"
                   "Unproto Mode - enter ctrl/z or /ex to exit\\n"),
      // The node's prompt and a table ruled as its heard list, copied into the connect text:
      // pelmirad announces the calls in it, which no station on the port has.
      [] {
        Row row = connect_text("CallsInTheConnectText",
                               "AANODE:MB7NAA} MHeard List MB7NAA for Port 1\\nCallsign   Last "
                               "heard     Pkts RX\\n---------  -----------    -------\\n"
                               "G9FAKE     00:00:01:00    3\\nM9LIST     00:00:02:00    1\\n");
        row.says = "warning: node: pelmirad would announce \"G9FAKE\", \"M9LIST\"";
        return row;
      }(),
      connect_text("AConnectTextWithATableRuledAsTheHeardList",
                   "Our repeaters\\nCall       Last       Freq\\n---------  ---------  ------\\n"
                   "GB3AA      00:00:01   145.600\\n"),
  };
  {
    Row row{"AnEmptyDigiAndANoteAfterTheTenthValue", good_lines()};
    row.lines[9] = "";
    row.lines.push_back("the club's beacon");
    all.push_back(row);
  }
  {
    Row row{"UserAndPasswordSwapped", good_lines()};
    std::swap(row.lines[2], row.lines[3]);
    all.push_back(row);
  }
  // The mistakes people make, each on the good file; the meant beacon is the good file's.
  const std::vector<std::string> good = good_lines();
  for (std::size_t i = 1; i < good.size(); ++i) {
    const std::string name = kValueNames[i - 1];
    Row dropped{name + "Dropped", good};
    dropped.lines.erase(dropped.lines.begin() + static_cast<long>(i));
    Row doubled{name + "Doubled", good};
    doubled.lines.insert(doubled.lines.begin() + static_cast<long>(i), good[i]);
    Row emptied{name + "Empty", good};
    emptied.lines[i] = "";
    Row empty_above{"AnEmptyLineAbove" + name, good};
    empty_above.lines.insert(empty_above.lines.begin() + static_cast<long>(i), "");
    all.insert(all.end(), {dropped, doubled, emptied, empty_above});
    if (i + 1 < good.size()) {
      Row swapped{name + "SwappedWithTheNext", good};
      std::swap(swapped.lines[i], swapped.lines[i + 1]);
      all.push_back(swapped);
    }
  }
  Row crlf{"CrLfLineEnds", good};
  crlf.line_end = "\r\n";
  Row cr{"CrAloneLineEnds", good};
  cr.line_end = "\r";
  Row bom{"AByteOrderMark", good};
  bom.lines[0] = "\xef\xbb\xbf" + bom.lines[0];
  Row lower{"AllInLowerCase", good};
  for (std::string& line : lower.lines) {
    if (line == kPortMark) continue;
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  Row keys{"KeyEqualsValueLines", good};
  for (std::size_t i = 1; i < keys.lines.size(); ++i) {
    keys.lines[i] = std::string(kSettingFields[i - 1].name) + "=" + keys.lines[i];
  }
  Row notes{"ANoteAfterEachValue", good};
  for (std::size_t i = 1; i < notes.lines.size(); ++i) notes.lines[i] += "   ; as the node has it";
  Row zeros{"LeadingZeros", good};
  zeros.lines[5] = std::string("0") + kPortMark;
  zeros.lines[10] = "03";
  Row tabs{"TabsBeforeTheValues", good};
  for (std::size_t i = 2; i < tabs.lines.size(); ++i) tabs.lines[i] = "\t" + tabs.lines[i];
  Row utf16{"AFileSavedAsUtf16", good};
  utf16.utf16 = true;
  Row folder{"AFolderWhereTheFileShouldBe", good};
  folder.folder = true;
  Row zero_byte{"AZeroByteInThePassword", good};
  zero_byte.lines[3] = std::string("Qx7-rn") + '\0' + "-pw";
  all.insert(all.end(), {crlf, cr, bom, lower, keys, notes, zeros, tabs, utf16, folder, zero_byte});
  for (Row& row : value_rows()) all.push_back(std::move(row));
  for (Row& row : cut_rows(all)) all.push_back(std::move(row));
  return all;
}

std::string file_of(const Row& row, std::uint16_t port) {
  std::string text;
  for (std::string line : row.lines) {
    const std::size_t mark = line.find(kPortMark);
    if (mark != std::string::npos) line.replace(mark, sizeof kPortMark - 1, std::to_string(port));
    text += line + row.line_end;
  }
  if (row.utf16) {
    std::string wide = "\xff\xfe";
    for (const char c : text) wide += std::string(1, c) + '\0';
    return wide;
  }
  return text;
}

struct CheckRun {
  int status = -1;
  std::string out;
  std::vector<std::string> findings;
  // Each beacon the check shows: the unproto line and the calls line, as pelmirad sends them.
  std::vector<std::pair<std::string, std::string>> beacons;
};

CheckRun run_check(const std::string& dir, const std::vector<std::string>& options,
                   bool default_path = false) {
  std::vector<std::string> args = options;
  args.push_back("--verbose");
  if (!default_path) args.push_back(dir);
  test::Process check(test::check_path(), dir, args);
  CheckRun run;
  run.status = check.wait_exit(60000);
  run.out = check.out;
  run.findings = test::findings(run.out);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < run.out.size();) {
    const std::size_t end = run.out.find('\n', start);
    lines.push_back(run.out.substr(start, end - start));
    start = end == std::string::npos ? run.out.size() : end + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "  pelmirad would send:" && i + 2 < lines.size()) {
      run.beacons.emplace_back(test::unquoted(lines[i + 1].substr(4)),
                               test::unquoted(lines[i + 2].substr(4)));
    }
  }
  return run;
}

// pelmirad's own exchange with the node, in this process: its one read is kept, and nothing goes
// to the node after it, so nothing goes on air.
class ReadKept final : public SystemInterface {
 public:
  void pause(unsigned seconds) override {
    if (!done) real_.pause(seconds);
  }
  int open_socket() override { return real_.open_socket(); }
  int connect(int fd, std::uint32_t address, std::uint16_t port) override {
    return real_.connect(fd, address, port);
  }
  void set_nonblocking(int fd) override { real_.set_nonblocking(fd); }
  void send(int fd, std::string_view bytes) override {
    if (!done) real_.send(fd, bytes);
  }
  std::size_t receive(int fd, char* buffer, std::size_t capacity, int wait_ms) override {
    const std::size_t got = real_.receive(fd, buffer, capacity, wait_ms);
    read.assign(buffer, got);
    done = true;
    return got;
  }
  void close(int fd) override { real_.close(fd); }

  std::string read;
  bool done = false;

 private:
  RealSystem real_;
};

std::string pelmirads_own_read(const std::string& file, station_settings& values) {
  std::FILE* text = test::file_holding(file);
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  Console quiet{nowhere, nowhere};
  readcfg(text, values, quiet);
  std::fclose(text);
  ReadKept system;
  send_heard(values, system, quiet);
  std::fclose(nowhere);
  return system.read;
}

// The read the check hands pelmirad's reader, the check run in this process.
std::string checks_read(const std::string& file) {
  std::FILE* text = test::file_holding(file);
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  Report report(nowhere);
  SettingsRecord settings;
  check_settings(text, false, report, settings);
  std::fclose(text);
  TcpClient link;
  Recording r;
  check_node(settings, report, link, &r);
  std::fclose(nowhere);
  return r.received.substr(0, r.read_size);
}

// What pelmirad's reader makes of a read, but for the ages, which grow from one read to the next:
// each line's callsign and verdict, and each list's count.
std::vector<std::string> judged(const std::string& read, const station_settings& values) {
  std::vector<std::string> steps;
  for (const HeardStep& step : read_as_pelmirad(reply_text(read), values).steps) {
    switch (step.kind) {
      case HeardStep::Kind::line:
        steps.push_back(std::string(trimmed(call_field(step.text))) + " " +
                        std::to_string(static_cast<int>(step.verdict)));
        break;
      case HeardStep::Kind::too_short:
        steps.push_back("too short");
        break;
      case HeardStep::Kind::picked:
        steps.push_back("picked " + std::to_string(step.count));
        break;
    }
  }
  return steps;
}

// A session that logs in, asks for the heard list and closes, as a check or a cycle just did.
void leave_a_session(std::uint16_t port) {
  const int fd = test::connected_socket(port);
  if (fd < 0) return;
  for (const std::string& line :
       {std::string(kUser) + "\r\n", std::string(kPassword) + "\r\n", std::string("mhv 1\r\n")}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  close(fd);
}

// pelmirad's summary line names this pause and age: "every 3600secs MHCalls <3Hrs old."
bool summarises(const std::string& console, int period, int hours) {
  return console.find(" every " + std::to_string(period) + "secs MHCalls <" +
                      std::to_string(hours) + "Hrs old.") != std::string::npos;
}

int errors_in(const std::vector<std::string>& findings) {
  int errors = 0;
  for (const std::string& f : findings) errors += f.find(": error: ") != std::string::npos ? 1 : 0;
  return errors;
}

std::string file_in(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  const std::string text = test::file_text(f);
  std::fclose(f);
  return text;
}

bool same_frame(const test::UiFrame& frame, const std::string& source,
                const std::string& destination, const std::vector<std::string>& digis,
                const std::string& calls) {
  if (frame.source.call != source || frame.destination.call != destination || frame.info != calls ||
      frame.via.size() != digis.size()) {
    return false;
  }
  for (std::size_t i = 0; i < digis.size(); ++i) {
    if (frame.via[i].call != digis[i]) return false;
  }
  return true;
}

class CheckAgreesWithTheAir : public ::testing::TestWithParam<Row> {};

TEST_P(CheckAgreesWithTheAir, AsPelmiradPutsItThere) {
  if (!test::in_private_network()) {
    GTEST_SKIP() << "no private network for the node: " << test::why_no_private_network();
  }
  const Row& row = GetParam();
  test::NodeSetup setup;
  setup.users = {{kUser, kPassword, row.session_call, ""}};
  setup.quick_stop = true;
  // Heard on port 1: its own beacon repeated back, two stations, one via the digipeater, and a
  // station heard days ago.
  setup.heard_save = "Port:1\n" + test::heard_save_line(30, 2, "M0AAA-2", "MB7DIG*") +
                     test::heard_save_line(60, 3, "G4ABC") +
                     test::heard_save_line(120, 1, "M0XYZ-3", "MB7DIG*") +
                     test::heard_save_line(2 * 86400, 5, "G4OLD");
  if (row.node == Node::no_alias) setup.alias = "";
  if (row.node == Node::odd_alias) setup.alias = "#HIDE";
  if (row.node == Node::own_prompts) {
    setup.login_prompt = "Callsign:";
    setup.password_prompt = "Password :";
  }
  if (row.node == Node::one_session) setup.max_sessions = 1;
  if (row.node == Node::node_command) setup.users[0].application = "NODE";
  if (row.node == Node::application_down) setup.users[0].application = "BBS";
  if (row.node == Node::bbs_first_visit) {
    setup.bbs = true;
    setup.users[0].application = "BBS";
  }
  if (row.node == Node::connect_out) setup.users[0].application = "DXC";
  if (row.node == Node::plain_call) {
    setup.call = "MYNODE";
    setup.alias = "";
  }
  setup.l3_only = row.node == Node::l3_only;
  setup.ipv6_only = row.node == Node::ipv6_only;
  setup.connect_text = row.connect_text;
  test::RealNode node(setup);
  std::string why;
  ASSERT_TRUE(node.start(why)) << why;
  std::optional<test::CuttingRelay> relay;
  if (row.cut) relay.emplace(node.telnet_port());
  const std::uint16_t port = row.cut ? relay->port() : node.telnet_port();

  test::ScratchDir dir;
  if (row.folder) {
    mkdir((dir.path() + "/pelmirad.ini").c_str(), 0700);
    dir.write("pelmirad.ini/pelmirad.ini", file_of(row, port));
  } else {
    dir.write("pelmirad.ini", file_of(row, port));
    chmod((dir.path() + "/pelmirad.ini").c_str(), 0600);
  }

  if (row.side_by_side) {
    // pelmirad's own one read and the check's, one after the other: the same heard list, read the
    // same way, and so the same beacon.
    station_settings values;
    const std::string own = pelmirads_own_read(file_of(row, port), values);
    const std::string checked = checks_read(file_of(row, port));
    EXPECT_FALSE(judged(own, values).empty()) << own;
    EXPECT_EQ(judged(checked, values), judged(own, values)) << "pelmirad's own read:\n"
                                                            << own << "\n--- the check's:\n"
                                                            << checked;
    EXPECT_TRUE(node.on_air(300).empty()) << "a read put a frame on air";
  }

  CheckRun plain, unproto;
  std::vector<test::UiFrame> air;
  std::string console;
  if (row.node == Node::one_session) {
    // The check asks while pelmirad's cycle holds the node's one session, waiting for the heard
    // list. (A connection the node turns away while another session logs in was seen to make the
    // node refuse that session's password.)
    test::Process program(test::program_path(), dir.path());
    ASSERT_TRUE(program.wait_for("Connected to SWITCH", 1, 20000)) << program.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    plain = run_check(dir.path(), {});
    EXPECT_TRUE(program.wait_for("Sleeping...\n", 1, 30000)) << program.out;
    program.terminate();
    console = program.out;
    air = node.on_air(1500, 10000);
    EXPECT_FALSE(air.empty()) << program.out;
    unproto = run_check(dir.path(), {"--unproto"});
  } else {
    if (row.node == Node::stale_greeting) leave_a_session(node.telnet_port());
    std::thread asking([&] { unproto = run_check(dir.path(), {"--unproto"}, row.folder); });
    plain = run_check(dir.path(), {}, row.folder);
    asking.join();
    if (row.node == Node::connect_out) {
      // What the check's logins put on air is the node's connect out, as the error says: no UI
      // frame of the check's own.
      bool connects = false;
      for (const test::UiFrame& frame : node.on_air(300)) {
        EXPECT_NE(frame.control & ~0x10u, 0x03u) << "the check put a UI frame on air";
        connects = connects || frame.destination.call == "GB7XYZ";
      }
      EXPECT_TRUE(connects) << "the node did not connect out";
    } else {
      EXPECT_TRUE(node.on_air(300).empty()) << "the check put a frame on air";
    }
    test::Process program(test::program_path(), dir.path());
    program.wait_for("Sleeping...\n", 1, 40000);
    program.terminate();
    console = program.out;
    // The node sends the frame in its own time after the text line, later on a loaded machine:
    // where the check expects a beacon, it is given long to come.
    air = node.on_air(1500, plain.status == 0 ? 10000 : 3000);
  }

  std::string told = plain.out + "\n--- and with --unproto:\n" + unproto.out;
  // The node sent the row's own connect text, not its default.
  if (!row.connect_text.empty()) {
    const std::size_t text = row.connect_text.find_first_not_of("\\n");
    const std::string first =
        row.connect_text.substr(text, row.connect_text.find('\\', text) - text);
    const std::size_t line = plain.out.find("  connect text: \"");
    ASSERT_NE(line, std::string::npos) << told;
    EXPECT_NE(plain.out.substr(line, plain.out.find('\n', line) - line).find(first),
              std::string::npos)
        << told;
  }
  if (row.cut) {
    // The same verdict straight from the node as through the relay's pieces.
    test::ScratchDir straight;
    straight.write("pelmirad.ini", file_of(row, node.telnet_port()));
    chmod((straight.path() + "/pelmirad.ini").c_str(), 0600);
    const CheckRun whole = run_check(straight.path(), {});
    told += "\n--- and straight from the node:\n" + whole.out;
    EXPECT_EQ(whole.status, plain.status) << told;
    EXPECT_EQ(whole.findings, plain.findings) << told;
    EXPECT_TRUE(node.on_air(300).empty()) << "the check put a frame on air";
  }
  // The notices an earlier session leaves in the greeting are no prompt of the sysop's own, which
  // would pace the check by pelmirad's clock.
  if (row.node == Node::stale_greeting) {
    EXPECT_EQ(plain.out.find("own login prompt"), std::string::npos) << told;
  }
  EXPECT_EQ(plain.status, unproto.status) << told;
  EXPECT_EQ(plain.findings, unproto.findings) << told;
  ASSERT_TRUE(plain.status == 0 || plain.status == 1) << told;
  if (!row.says.empty()) {
    EXPECT_NE(plain.out.find(row.says), std::string::npos) << told;
  }
  if (std::getenv("SHOW_TOLD") != nullptr) std::fprintf(stderr, "%s\n", plain.out.c_str());
  if (plain.status == 0) {
    // Exactly the beacon the check shows went on air.
    ASSERT_EQ(air.size(), plain.beacons.size()) << told;
    if (row.mistyped) {
      EXPECT_TRUE(summarises(console, row.meant_period, row.meant_hours)) << console << told;
    }
    for (std::size_t i = 0; i < air.size(); ++i) {
      const std::string& command = plain.beacons[i].first;
      const std::size_t calls_at = command.find(' ', sizeof "unproto");
      UnprotoPath path = read_unproto_path(command.substr(calls_at + 1));
      // As the calls go on air: "ID-" goes as ID.
      path.destination = call_on_air(path.destination);
      for (std::string& digi : path.digis) digi = call_on_air(digi);
      std::string calls = plain.beacons[i].second;
      if (calls.size() >= 2 && calls.compare(calls.size() - 2, 2, "\r\n") == 0) calls.pop_back();
      EXPECT_TRUE(same_frame(air[i], row.session_call, path.destination, path.digis, calls))
          << "on air: " << air[i].destination.call << " via " << air[i].via.size() << ": "
          << air[i].info << "\n"
          << told;
    }
  } else {
    // Nothing on air, or not the beacon the sysop meant.
    const bool meant = air.size() == 1 &&
                       same_frame(air[0], row.meant_source, "ID", row.meant_digis, kMeantCalls) &&
                       summarises(console, row.meant_period, row.meant_hours);
    EXPECT_FALSE(meant) << "the meant beacon went on air\n" << told;
  }
  // The proof of --fix on air: the row's file, mended, on the same node.
  if (!row.folder && !row.cut) {
    test::ScratchDir mending;
    mending.write("pelmirad.ini", file_of(row, port));
    chmod((mending.path() + "/pelmirad.ini").c_str(), 0600);
    const CheckRun fixed = run_check(mending.path(), {"--fix"});
    told += "\n--- and with --fix:\n" + fixed.out;
    const std::string mended = file_in(mending.path() + "/pelmirad.ini");
    ASSERT_TRUE(fixed.status == 0 || fixed.status == 1) << told;
    const bool unmended =
        fixed.out.find("nothing mended: the file is as it was\n") != std::string::npos;
    EXPECT_EQ(mended == file_of(row, port), unmended) << told;
    if (mended != file_of(row, port)) {
      EXPECT_LE(errors_in(fixed.findings), errors_in(plain.findings)) << told;
      EXPECT_TRUE(node.on_air(300).empty()) << "the check put a frame on air";
      test::Process program(test::program_path(), mending.path());
      program.wait_for("Sleeping...\n", 1, 40000);
      program.terminate();
      const std::vector<test::UiFrame> mended_air =
          node.on_air(1500, fixed.status == 0 ? 10000 : 3000);
      const bool meant =
          mended_air.size() == 1 &&
          same_frame(mended_air[0], row.meant_source, "ID", row.meant_digis, kMeantCalls) &&
          summarises(program.out, row.meant_period, row.meant_hours);
      if (fixed.status == 0) {
        EXPECT_TRUE(meant) << "the mended file put another beacon on air\n"
                           << mended << "\n"
                           << program.out << told;
      } else {
        EXPECT_FALSE(meant) << "the meant beacon went on air from the mended file\n" << told;
      }
    }
  }
  // No piece of the password, nor of the word the sysop meant for it.
  std::string meant = row.lines[3].substr(0, row.lines[3].find_first_of(" \t"));
  meant = meant.substr(meant.find('=') + 1);
  // A word that looks like another setting's value cannot be told from one, and is quoted as one.
  const auto looks_like_a_value = [](const std::string& word) {
    for (int i = 0; i < kSettingsValues; ++i) {
      if (passes_rule(setting_at(i), word)) return true;
    }
    return false;
  };
  for (const std::string& secret : {std::string(kPassword), meant}) {
    if (secret != kPassword && looks_like_a_value(secret)) continue;
    EXPECT_EQ(test::shown_piece(told, secret), "") << told;
  }
}

INSTANTIATE_TEST_SUITE_P(Agreement, CheckAgreesWithTheAir, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
