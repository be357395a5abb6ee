// pelmirad-check: tells a sysop what pelmirad will do with these settings and this node, and why.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "check/node_check.h"
#include "check/node_wait.h"
#include "check/report.h"
#include "check/settings_check.h"
#include "console/console.h"
#include "settings/settings.h"
#include "system/file.h"
#include "system/tcp_client.h"

namespace {

// No error, at least one error, nothing could be checked.
constexpr int kGood = 0, kErrors = 1, kUnchecked = 2;
// A node that boots slowly opens its port within this many seconds.
constexpr int kWaitSeconds = 120;
constexpr int kMostWaitSeconds = 3600;

constexpr char kUsage[] =
    "usage: pelmirad-check [--unproto] [--settings-only] [PATH]\n"
    "       pelmirad-check --wait[=SECONDS] [PATH]\n"
    "       pelmirad-check --help | --version\n"
    "Reads the settings as pelmirad does and talks to the node as pelmirad does, and tells\n"
    "line by line what pelmirad will do and why. PATH is a settings file or a folder that\n"
    "holds pelmirad.ini (default ./pelmirad.ini).\n"
    "  --settings-only  check the settings file only; do not connect to the node\n"
    "  --unproto        accepted for older scripts: the unproto line is always tried,\n"
    "                   and unproto mode left at once\n"
    "  --wait[=SECONDS] only wait until the node's port takes a connection, at most\n"
    "                   SECONDS (default 120); exit 0 once it does, 1 when it never did\n"
    "Nothing goes on air: the calls line is never sent.\n"
    "Exit status: 0 no error, 1 at least one error, 2 nothing could be checked.\n";

}  // namespace

int main(int argc, char** argv) {
  // Each line of the report goes out as soon as it is known, to a terminal, a pipe or the
  // journal alike: the report grows as the session goes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  bool settings_only = false;
  int wait = -1;  // seconds, with --wait
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return kGood;
    }
    if (arg == "--version") {
      std::printf("pelmirad-check %s\n", kVersion);
      return kGood;
    }
    if (arg == "--unproto") {
      // The unproto line is always tried now.
    } else if (arg == "--settings-only") {
      settings_only = true;
    } else if (arg == "--wait") {
      wait = kWaitSeconds;
    } else if (arg.rfind("--wait=", 0) == 0) {
      const std::string number = arg.substr(7);
      if (number.empty() || number.size() > 4 ||
          number.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(number) > kMostWaitSeconds) {
        std::fputs(kUsage, stderr);
        return kUnchecked;
      }
      wait = std::stoi(number);
    } else if ((arg.size() > 1 && arg[0] == '-') || !path.empty()) {
      std::fputs(kUsage, stderr);
      return kUnchecked;
    } else {
      path = arg;
    }
  }
  // Without a path, the file is the one pelmirad opens, even where that is a folder.
  const bool named = !path.empty();
  if (!named) path = std::string("./") + kSettingsFile;
  struct stat info {};
  const bool found = stat(path.c_str(), &info) == 0;
  if (found && S_ISDIR(info.st_mode) && !named) {
    std::printf(
        "settings %s, as pelmirad reads them:\n"
        "error: %s: a folder, not a file: pelmirad opens it, reads no value, prints "
        "\"CFG file ends after 0 of 10 values!\" and ends; move the folder away and "
        "put the settings file in its place\n"
        "1 error, 0 warnings\n",
        path.c_str(), path.c_str());
    return kErrors;
  }
  if (found && S_ISDIR(info.st_mode)) path += std::string("/") + kSettingsFile;
  // A unit names the folder of its instance: one that is not there is named as a folder.
  if (!found && (path.size() < 4 || path.compare(path.size() - 4, 4, ".ini") != 0)) {
    std::printf("error: cannot read the settings folder %s: %s\n", path.c_str(),
                std::strerror(errno));
    return kUnchecked;
  }
  File file(std::fopen(path.c_str(), "r"));
  if (!file || fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::printf("error: cannot read the settings file %s: %s\n", path.c_str(),
                std::strerror(file ? EISDIR : errno));
    return kUnchecked;
  }

  if (wait >= 0) {
    // Only the wait: the settings are read, but their findings are the plain check's to tell.
    std::FILE* quiet = std::fopen("/dev/null", "w");
    if (quiet == nullptr) quiet = stdout;
    Report unheard(quiet);
    const CheckedSettings settings = check_settings(file.get(), false, unheard);
    if (quiet != stdout) std::fclose(quiet);
    file.reset();
    Report report(stdout);
    const bool reached = wait_for_node(settings, wait, report);
    std::fflush(stdout);
    return reached ? kGood : kErrors;
  }

  Report report(stdout);
  report.line("settings " + path + ", as pelmirad reads them:");
  const CheckedSettings settings =
      check_settings(file.get(), (info.st_mode & S_IROTH) != 0, report);
  file.reset();
  if (!settings_only) {
    if (!settings.starts()) {
      report.line("node: not asked, since pelmirad does not start with these settings");
    } else if (settings.placeholder_login()) {
      report.line("node: not asked while the login is empty or the placeholder");
    } else {
      TcpClient link;
      check_node(settings, report, link);
    }
  }
  report.line(std::to_string(report.errors()) + " error" + (report.errors() == 1 ? "" : "s") +
              ", " + std::to_string(report.warnings()) + " warning" +
              (report.warnings() == 1 ? "" : "s"));
  std::fflush(stdout);
  return report.errors() > 0 ? kErrors : kGood;
}
