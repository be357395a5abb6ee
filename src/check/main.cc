// pelmirad-check: tells a sysop what pelmirad will do with these settings and this node, and why.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "check/report/pelmirad_words.h"
#include "check/report/report.h"
#include "check/report/settings_print.h"
#include "check/session/node_check.h"
#include "check/session/node_wait.h"
#include "check/settings/settings_check.h"
#include "check/settings/settings_mend.h"
#include "console/console.h"
#include "settings/settings.h"
#include "system/file.h"
#include "system/file_replace.h"
#include "system/memory_stream.h"
#include "system/tcp_client.h"

namespace {

// No error, at least one error, nothing could be checked.
constexpr int kGood = 0, kErrors = 1, kUnchecked = 2;
// A node that boots slowly opens its port within this many seconds.
constexpr int kWaitSeconds = 120;
constexpr int kMostWaitSeconds = 3600;
constexpr int kNoStatus = -1;

constexpr char kUsage[] =
    "usage: pelmirad-check [-v] [--settings-only] [--fix] [--unproto] [PATH]\n"
    "       pelmirad-check --start-condition [PATH]\n"
    "       pelmirad-check --wait[=SECONDS] [PATH]\n"
    "       pelmirad-check -T | --print-settings [PATH]\n"
    "       pelmirad-check -h | --help | --version\n"
    "Reads the settings as pelmirad does and runs pelmirad's own exchange with the node, and\n"
    "tells line by line what pelmirad will do and why. PATH is a settings file or a folder that\n"
    "holds pelmirad.ini (default ./pelmirad.ini).\n"
    "  -v, --verbose      tell each step of the session, and pelmirad's verdict on\n"
    "                     each station of the heard list\n"
    "  --settings-only    check the settings file only; do not connect to the node\n"
    "  --fix              first write the settings file as its sysop meant it, wherever\n"
    "                     the check knows what was meant: one line for each edit made,\n"
    "                     and for each finding left; the original is kept as PATH.orig\n"
    "                     and the report then checks the mended file\n"
    "  --start-condition  the same, as a service's start condition: exit 1 only where\n"
    "                     pelmirad would not start, the file still holds the package's\n"
    "                     placeholders or the print's mark for the login, the pause\n"
    "                     floods the channel, or the password would go out in clear\n"
    "  --unproto          changes nothing: the check always tries pelmirad's unproto\n"
    "                     line where pelmirad sends none, and leaves unproto mode at once\n"
    "  -T, --print-settings\n"
    "                     print the file as pelmirad reads it, in its own form: each\n"
    "                     value pelmirad uses under a comment on it, the login withheld;\n"
    "                     exit 1 where pelmirad would not start with it\n"
    "  --wait[=SECONDS]   only wait until the node's port takes a connection, at most\n"
    "                     SECONDS (default 120); exit 0 once it does, 1 when it never did\n"
    "Nothing goes on air: pelmirad's calls line goes to the node as Ctrl-Z.\n"
    "Exit status: 0 no error, 1 at least one error, 2 nothing could be checked.\n";

// What a run does: the check, or one of the runs that stand in its place.
enum class Mode { check, start_condition, wait, print };

struct Options {
  Mode mode = Mode::check;
  std::string mode_option;  // the option that chose it, as given
  bool settings_only = false;
  std::string settings_only_option;
  bool fix = false;
  int wait = -1;  // seconds, with --wait
  bool verbose = false;
  std::string verbose_option;
  std::string path;
};

// What each run in place of the check does, for the message that names an option it leaves
// without effect.
const char* what_it_does(Mode mode) {
  switch (mode) {
    case Mode::start_condition:
      return "checks the settings alone, as a start condition";
    case Mode::wait:
      return "only waits for the node's port";
    case Mode::print:
      return "only prints the settings";
    case Mode::check:
      break;
  }
  return "checks the settings and the node";
}

// An option that another option leaves without effect is the caller's mistake: the run would do
// less than asked without a word.
int overridden(const std::string& option, const Options& o) {
  std::fprintf(stderr, "pelmirad-check: %s has no effect with %s, which %s\n%s", option.c_str(),
               o.mode_option.c_str(), what_it_does(o.mode), kUsage);
  return kUnchecked;
}

// The run the options ask for, where they go together.
int settle(Options& o) {
  // The start condition never mends: the service stays off the air where it must.
  if (o.fix && o.mode != Mode::check) return overridden("--fix", o);
  if (o.mode == Mode::wait || o.mode == Mode::print) {
    if (!o.settings_only_option.empty()) return overridden(o.settings_only_option, o);
    if (!o.verbose_option.empty()) return overridden(o.verbose_option, o);
  }
  if (o.mode == Mode::start_condition) o.settings_only = true;
  return kNoStatus;
}

// Sets the run's mode from `arg`; an exit status where another option has set one already.
int set_mode(Options& o, Mode mode, const std::string& arg) {
  if (o.mode != Mode::check && o.mode != mode) {
    std::fprintf(stderr,
                 "pelmirad-check: %s and %s cannot be given together: each runs in place of the "
                 "check\n%s",
                 o.mode_option.c_str(), arg.c_str(), kUsage);
    return kUnchecked;
  }
  o.mode = mode;
  o.mode_option = arg;
  return kNoStatus;
}

// The report's last line: "1 error, 0 warnings".
void tell_count(Report& report) {
  report.line(std::to_string(report.errors()) + " error" + (report.errors() == 1 ? "" : "s") +
              ", " + std::to_string(report.warnings()) + " warning" +
              (report.warnings() == 1 ? "" : "s"));
}

// Reads one argument into `o`; returns an exit status where the argument ends the run.
int take_option(const std::string& arg, Options& o) {
  if (arg == "--help" || arg == "-h") {
    std::fputs(kUsage, stdout);
    return kGood;
  }
  if (arg == "--version") {
    std::printf("pelmirad-check %s\n", kVersion);
    return kGood;
  }
  if (arg == "--unproto") return kNoStatus;  // the unproto line is always tried
  if (arg == "-v" || arg == "--verbose") {
    o.verbose = true;
    o.verbose_option = arg;
    return kNoStatus;
  }
  if (arg == "--fix") {
    o.fix = true;
  } else if (arg == "--settings-only") {
    o.settings_only = true;
    o.settings_only_option = arg;
  } else if (arg == "--start-condition") {
    return set_mode(o, Mode::start_condition, arg);
  } else if (arg == "-T" || arg == "--print-settings") {
    return set_mode(o, Mode::print, arg);
  } else if (arg == "--wait") {
    o.wait = kWaitSeconds;
    return set_mode(o, Mode::wait, arg);
  } else if (arg.rfind("--wait=", 0) == 0) {
    const std::string number = arg.substr(7);
    if (number.empty() || number.size() > 4 ||
        number.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(number) > kMostWaitSeconds) {
      std::fprintf(stderr, "pelmirad-check: %s: the wait is 0 to %d seconds\n%s", arg.c_str(),
                   kMostWaitSeconds, kUsage);
      return kUnchecked;
    }
    o.wait = std::stoi(number);
    return set_mode(o, Mode::wait, arg);
  } else if (arg.size() > 1 && arg[0] == '-') {
    std::fprintf(stderr, "pelmirad-check: unknown option %s\n%s", arg.c_str(), kUsage);
    return kUnchecked;
  } else if (!o.path.empty()) {
    std::fprintf(stderr, "pelmirad-check: one settings path only: %s and %s\n%s", o.path.c_str(),
                 arg.c_str(), kUsage);
    return kUnchecked;
  } else {
    o.path = arg;
  }
  return kNoStatus;
}

// Opens the settings file that PATH names, or the one pelmirad opens; returns an exit status
// where it cannot.
int open_settings(std::string& path, File& file, struct stat& info) {
  // Without a path, the file is the one pelmirad opens, even where that is a folder.
  const bool named = !path.empty();
  if (!named) path = std::string("./") + kSettingsFile;
  const bool found = stat(path.c_str(), &info) == 0;
  if (found && S_ISDIR(info.st_mode) && !named) {
    // pelmirad's own readcfg, on the folder it opens in its place.
    const std::string said = console_line([](Console& c) {
      station_settings unread;
      readcfg(unread, c);
    });
    Report report(stdout, path);
    report.line("settings " + path + ", as pelmirad reads them:");
    report.finding(OnAir::no_beacon, Where{},
                   "a folder, not a file: pelmirad opens it, reads no value, prints \"" + said +
                       "\" and ends; move the folder away and put the settings file in its place");
    tell_count(report);
    return kErrors;
  }
  if (found && S_ISDIR(info.st_mode)) path += std::string("/") + kSettingsFile;
  // A unit names the folder of its instance: one that is not there is named as a folder.
  if (!found && (path.size() < 4 || path.compare(path.size() - 4, 4, ".ini") != 0)) {
    std::printf("pelmirad-check: error: cannot read the settings folder %s: %s\n", path.c_str(),
                std::strerror(errno));
    return kUnchecked;
  }
  file.reset(std::fopen(path.c_str(), "r"));
  if (!file || fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::printf("pelmirad-check: error: cannot read the settings file %s: %s\n", path.c_str(),
                std::strerror(file ? EISDIR : errno));
    return kUnchecked;
  }
  return kNoStatus;
}

// What the check needs and cannot have: exit 2, with the system's reason.
int unchecked(const char* what) {
  std::fprintf(stderr, "pelmirad-check: error: %s: %s\n", what, std::strerror(errno));
  return kUnchecked;
}

// The settings' record alone: its findings are the plain check's to tell. False where it cannot
// be read at all.
bool record_only(File& file, SettingsRecord& settings) {
  File quiet(discarding_stream());
  if (!quiet) return false;
  Report unheard(quiet.get());
  const bool read = check_settings(file.get(), false, unheard, settings);
  file.reset();
  return read;
}

// Only the wait for the node's port.
int wait_only(File& file, const std::string& path, int seconds) {
  SettingsRecord settings;
  if (!record_only(file, settings)) return unchecked("cannot read the settings");
  Report report(stdout, path);
  return wait_for_node(settings, seconds, report) ? kGood : kErrors;
}

int print_only(File& file, const std::string& path) {
  SettingsRecord settings;
  if (!record_only(file, settings)) return unchecked("cannot read the settings");
  print_settings(settings, path, stdout);
  return settings.starts() ? kGood : kErrors;
}

// A path as a shell takes it back: in single quotes where it holds more than plain characters.
std::string for_a_shell(const std::string& path) {
  if (!path.empty() && path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789/._-+=:,@%") == std::string::npos) {
    return path;
  }
  std::string out = "'";
  for (const char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The findings whose certain remedy --fix makes, where there are any.
void tell_fixable(Report& report, const std::string& path) {
  int fixable = 0;
  for (const Report::Weighed& w : report.found()) fixable += w.finding.remedy.any() ? 1 : 0;
  if (fixable == 0) return;
  report.line("pelmirad-check --fix " + for_a_shell(path) + " mends " + std::to_string(fixable) +
              " of these findings");
}

int check(const Options& o, File& file, const struct stat& info) {
  Report report(stdout, o.path);
  report.set_verbose(o.verbose);
  report.line("settings " + o.path + ", as pelmirad reads them:");
  SettingsRecord settings;
  // Where the node is asked, its own answers stand above the check's model of it.
  if (!o.settings_only) report.defer_models();
  if (!check_settings(file.get(), (info.st_mode & S_IROTH) != 0, report, settings)) {
    return unchecked("cannot read the settings");
  }
  file.reset();
  if (!o.settings_only) {
    if (!settings.starts()) {
      report.line("node: not asked, since pelmirad does not start with these settings");
    } else if (settings.placeholder_login()) {
      report.line("node: not asked while the login is empty or the placeholder");
    } else {
      TcpClient link;
      if (!check_node(settings, report, link)) return unchecked("cannot run pelmirad's exchange");
    }
  }
  report.tell_models();
  tell_count(report);
  if (o.mode == Mode::start_condition) {
    const bool stops = settings.stops_the_start();
    report.line(stops ? "start condition: not met; pelmirad is not started"
                      : "start condition: met; pelmirad starts");
    tell_fixable(report, o.path);
    return stops ? kErrors : kGood;
  }
  tell_fixable(report, o.path);
  return report.errors() > 0 ? kErrors : kGood;
}

// The largest file the check mends: no settings file comes near it.
constexpr std::size_t kMostMended = 1 << 20;

// --fix: the file as its sysop meant it, written in place of the original, which is kept; then the
// usual check, of the mended file.
int fix(const Options& o, File& file, struct stat& info) {
  std::string original;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    original.append(buffer, n);
    if (original.size() > kMostMended) {
      std::fprintf(stderr,
                   "pelmirad-check: error: %s is larger than any settings file, so the check "
                   "mends none of it\n",
                   o.path.c_str());
      return kUnchecked;
    }
  }
  if (std::ferror(file.get())) return unchecked("cannot read the settings");
  file.reset();
  Mending m;
  if (!mend_settings(original, m)) return unchecked("cannot read the settings");
  std::string kept;
  if (m.bytes != original) {
    if (const int error = replace_file(o.path, m.bytes, kept); error != 0) {
      std::fprintf(stderr,
                   "pelmirad-check: error: cannot write the mended settings in place of %s: %s; "
                   "the file is as it was\n",
                   o.path.c_str(), std::strerror(error));
      return kUnchecked;
    }
  }
  Report report(stdout, o.path);
  tell_mending(m, report);
  report.line(kept.empty() ? "nothing mended: the file is as it was"
                           : "the original is kept as " + kept);
  std::string path = o.path;
  const int status = open_settings(path, file, info);
  return status != kNoStatus ? status : check(o, file, info);
}

}  // namespace

int main(int argc, char** argv) {
  // Each line of the report goes out as soon as it is known, to a terminal, a pipe or the
  // journal alike: the report grows as the session goes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const int status = take_option(argv[i], o);
    if (status != kNoStatus) return status;
  }
  File file;
  struct stat info {};
  const int settled = settle(o);
  if (settled != kNoStatus) return settled;
  const int status = open_settings(o.path, file, info);
  if (status != kNoStatus) return status;
  const int result = o.mode == Mode::print  ? print_only(file, o.path)
                     : o.mode == Mode::wait ? wait_only(file, o.path, o.wait)
                     : o.fix                ? fix(o, file, info)
                                            : check(o, file, info);
  std::fflush(stdout);
  return result;
}
