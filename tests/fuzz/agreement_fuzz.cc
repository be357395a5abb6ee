// Fuzz target: pelmirad and pelmirad-check on one settings file, against the same node played in
// this process (the stand-in's console, which reads ports and paths as the node does). Three
// things hold for any file: where the check finds no error, it shows exactly the beacon that
// pelmirad sends; where it finds one and shows no beacon, pelmirad sends nothing; and the check
// never shows the node's password whole, but within a value that passes its own setting's rule,
// which the check quotes, and, where pelmirad sends it, says the same where only the password's
// letters differ, in the file, in the node's USER entry and in the node's own text (where no piece
// of it stands outside a whole copy, which swapping whole copies would leave). The check
// itself puts nothing on air.
// And the node's answers cut into pieces of a few bytes, a few milliseconds apart, change nothing:
// the check's findings and pelmirad's beacon are those of whole answers. The node is at
// 127.0.0.1:8010 with the login sysop and Qx7-rn-pw, the session's call M0AAA, and four stations on
// port 1. The input is the settings file; after three zero bytes, what follows is the node's
// connect text, a line break at each LF, as the node's configuration takes it (some 245 bytes at
// most).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/linbpq/node_rules.h"
#include "check/report/report.h"
#include "check/session/node_check.h"
#include "check/settings/settings_check.h"
#include "check/settings/settings_reading.h"
#include "check/settings/value_rules.h"
#include "console/console.h"
#include "file_text.h"
#include "node/exchange.h"
#include "played_node.h"
#include "report_lines.h"
#include "text/ascii.h"
#include "unquoted.h"

namespace {

constexpr char kPassword[] = "Qx7-rn-pw";  // a fuzzing fixture, not a real secret

constexpr char kConnectMark[] = {'\0', '\0', '\0'};
constexpr std::size_t kLongestConnectText = 245;

// The connect text's lines, as the node's configuration takes them: no CR and no zero byte.
std::vector<std::string> connect_lines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  lines.emplace_back();
  for (const char c : text.substr(0, kLongestConnectText)) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r' && c != '\0') {
      lines.back() += c;
    }
  }
  return lines;
}

// The password with each of its letters swapped for one that `text` holds nowhere, of the same
// case; empty where there is none.
std::string swapped_password(std::string_view text) {
  const std::string_view upper = "QZJKVWYXB", lower = "qzjkvwyxb";
  const std::size_t u = upper.find_first_not_of(text), l = lower.find_first_not_of(text);
  if (u == std::string_view::npos || l == std::string_view::npos) return "";
  std::string swapped = kPassword;
  for (char& c : swapped) {
    if (c >= 'A' && c <= 'Z') c = upper[u];
    if (c >= 'a' && c <= 'z') c = lower[l];
  }
  return swapped;
}

// `text` with every occurrence of the password put as `swapped`.
std::string with_password_swapped(std::string text, const std::string& swapped) {
  const std::string_view password = kPassword;
  for (std::size_t at = text.find(password); at != std::string::npos;
       at = text.find(password, at + password.size())) {
    text.replace(at, password.size(), swapped);
  }
  return text;
}

// Whether `text` holds three or more bytes of the password anywhere but in a whole copy of it: the
// swap changes whole copies only, and such a piece, which the check may rightly withhold as a text
// that may be the password, would stay.
bool holds_a_piece(std::string text) {
  const std::string_view password = kPassword;
  for (std::size_t at = text.find(password); at != std::string::npos;
       at = text.find(password, at + 1)) {
    text.replace(at, password.size(), std::string(password.size(), '\0'));
  }
  for (std::size_t from = 0; from + 3 <= password.size(); ++from) {
    if (text.find(password.substr(from, 3)) != std::string::npos) return true;
  }
  return false;
}

// A seed for the cutting, from the bytes of the input.
unsigned seed_of(const std::string& input) {
  unsigned hash = 2166136261u;
  for (const char c : input) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash | 1u;
}

standin::Script played_node() {
  standin::Script s;
  s.users = {{"sysop", kPassword, "M0AAA", ""}};
  s.node_call = "MB7NAA";
  s.alias = "AANODE";
  s.ports = {{1, ""}, {2, "", false}, {3, "", true, false}, {4, "", true, true, false}};
  s.heard = {{"M0AAA-2", "00:00:00:30", 2, "MB7DIG*"},
             {"G4ABC", "00:00:01:00", 3, ""},
             {"M0XYZ-3", "00:00:02:00", 1, "MB7DIG*"},
             {"G4OLD", "02:00:00:00", 5, ""}};
  return s;
}

std::FILE* open_text(std::string& text) {
  std::FILE* file = text.empty() ? std::tmpfile() : fmemopen(text.data(), text.size(), "r");
  if (file == nullptr) std::abort();
  return file;
}

// The lines pelmirad sends for its beacons in one cycle: each unproto line and calls line.
std::vector<std::string> pelmirads_beacon(std::string text, const standin::Script& node,
                                          unsigned cut) {
  station_settings settings;
  std::FILE* file = open_text(text);
  std::FILE* quiet = std::fopen("/dev/null", "w");
  Console console{quiet, quiet};
  const int refused = readcfg(file, settings, console);
  std::fclose(file);
  std::vector<std::string> lines;
  if (refused == 0) {
    test::PlayedSystem system(node, cut);
    send_heard(settings, system, console);
    for (const standin::Frame& frame : system.session.frames()) {
      std::string path = frame.destination;
      for (const std::string& digi : frame.via) path += " " + digi;
      lines.push_back(path);
      lines.push_back(frame.text);
    }
  }
  std::fclose(quiet);
  return lines;
}

struct CheckRun {
  std::string out;
  int errors = 0;
  std::size_t frames = 0;  // what the check's own sessions put on air
  std::string password;    // as pelmirad reads it
  // Values the check quotes because each passes its own setting's rule; one may share a piece
  // with the password (a file pasted twice puts the second copy's password in DIGI).
  std::vector<std::string> quotable;
};

CheckRun checks(std::string text, const standin::Script& node, unsigned cut) {
  std::FILE* file = open_text(text);
  std::FILE* out = std::tmpfile();
  // Every step told: all the node text the report may show.
  Report report(out);
  report.set_verbose(true);
  SettingsRecord settings;
  check_settings(file, false, report, settings);
  std::fclose(file);
  CheckRun told;
  if (settings.starts() && !settings.placeholder_login()) {
    test::PlayedLink link(node, cut);
    check_node(settings, report, link);
    told.frames = link.frames();
  }
  told.errors = report.errors();
  told.out = test::file_text(out);
  told.password = text_of(settings.values.PASSWD);
  for (int i = 0; i < kSettingsValues; ++i) {
    const Setting setting = setting_at(i);
    const std::string& word = settings.rows[static_cast<std::size_t>(i)].word;
    if (setting != Setting::USERNAME && setting != Setting::PASSWD && word != told.password &&
        passes_rule(setting, word)) {
      told.quotable.push_back(word);
    }
  }
  std::fclose(out);
  return told;
}

// The beacons the check shows: after "  pelmirad would send:", the unproto line and the calls
// line, each quoted; read back as the node takes them, the destination and the text.
std::vector<std::string> shown_beacons(const std::string& out, bool& all_shown) {
  std::vector<std::string> lines;
  all_shown = true;
  // The step's own line, never the same words in a line of the node's that the report shows.
  constexpr std::string_view kStep = "\n  pelmirad would send:\n";
  for (std::size_t at = out.find(kStep); at != std::string::npos; at = out.find(kStep, at + 1)) {
    ++at;
    const std::size_t first = out.find('\n', at) + 1, second = out.find('\n', first) + 1;
    const std::string unproto = out.substr(first, second - first - 1);
    const std::string calls = out.substr(second, out.find('\n', second) - second);
    if (unproto.rfind("    \"", 0) != 0 || calls.rfind("    \"", 0) != 0) {
      all_shown = false;
      continue;
    }
    const std::string line = test::unquoted(unproto.substr(4));
    const std::size_t port_end = line.find(' ', sizeof "unproto");
    const UnprotoPath read = read_unproto_path(line.substr(port_end + 1));
    std::string path = call_on_air(read.destination);
    for (const std::string& digi : read.digis) path += " " + call_on_air(digi);
    lines.push_back(path);
    std::string text = test::unquoted(calls.substr(4));
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

// `text` with every one of `values` in it blanked out, the longest first, so that a short one
// ("0") does not break up a longer one that holds it.
std::string without(std::string text, std::vector<std::string> values) {
  std::sort(values.begin(), values.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& value : values) {
    if (value.empty()) continue;
    for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, at)) {
      text.replace(at, value.size(), std::string(value.size(), ' '));
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = bytes.find(std::string(kConnectMark, sizeof kConnectMark));
  const std::string input = bytes.substr(0, mark);
  standin::Script node = played_node();
  if (mark != std::string::npos) node.connect_lines = connect_lines(bytes.substr(mark + 3));
  const std::vector<std::string> sent = pelmirads_beacon(input, node, 0);
  const CheckRun told = checks(input, node, 0);
  bool all_shown = true;
  const std::vector<std::string> shown = shown_beacons(told.out, all_shown);
  const char* broken = nullptr;
  if (told.frames != 0) broken = "the check put a frame on air";
  const unsigned cut = seed_of(bytes);
  const CheckRun in_pieces = checks(input, node, cut);
  if (test::findings(in_pieces.out) != test::findings(told.out) ||
      in_pieces.errors != told.errors) {
    broken = "the node's answers cut into pieces change the check's findings";
  }
  if (in_pieces.frames != 0) broken = "the check put a frame on air";
  if (pelmirads_beacon(input, node, cut) != sent) {
    broken = "the node's answers cut into pieces change pelmirad's beacon";
  }
  // A beacon shown in part holds what may be the password, which would go on air: an error.
  if (told.errors == 0 && (!all_shown || shown != sent)) {
    broken = "no error, and the beacon shown is not the one pelmirad sends";
  }
  if (told.errors > 0 && all_shown && shown.empty() && !sent.empty()) {
    broken = "the check shows no beacon, and pelmirad sends one";
  }
  // The node's password never shows whole, but within a value that passes its own setting's rule,
  // which the check quotes; and what the check says is the same where only the password's letters
  // differ, in the file, the node's USER entry and the node's own text alike.
  if (told.password == kPassword &&
      without(told.out, told.quotable).find(kPassword) != std::string::npos) {
    broken = "the password shows";
  }
  // Where pelmirad sends the node's password, the check knows it: what it says is then the same
  // where only the password's letters differ, wherever the file or the node's own text holds it.
  std::string other_out;
  std::string node_text;
  for (const std::string& line : node.connect_lines) node_text += line + "\n";
  const std::string swapped_pw = swapped_password(bytes + node_text);
  if (!swapped_pw.empty() && told.password == kPassword && !holds_a_piece(bytes + node_text)) {
    standin::Script other = node;
    for (std::string& line : other.connect_lines) line = with_password_swapped(line, swapped_pw);
    other.users[0].password = swapped_pw;
    const CheckRun swapped = checks(with_password_swapped(input, swapped_pw), other, 0);
    if (swapped.out != told.out) {
      broken = "what the check says differs where only the password does";
      other_out = swapped.out;
    }
  }
  if (broken != nullptr) {
    std::string beacon;
    for (const std::string& line : sent) beacon += "  " + line + "\n";
    std::fprintf(stderr,
                 "%s, for\n%s\n---\n%s---\nin pieces:\n%s---\nthe password swapped:\n%s---\n"
                 "pelmirad sends:\n%s",
                 broken, input.c_str(), told.out.c_str(), in_pieces.out.c_str(), other_out.c_str(),
                 beacon.c_str());
    std::abort();
  }
  return 0;
}
