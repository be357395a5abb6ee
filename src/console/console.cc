/*
 * Formats the program's messages and writes them to two streams that the caller supplies and that
 * are neither opened nor closed here. No state is kept between calls, but order matters:
 * socket_created leaves its line open for connected or connect_failed to finish. Messages without
 * a flush may stay in the buffer of `out` until a later one.
 */
#include "console/console.h"

#include <cstring>

void Console::banner() {
  std::fprintf(out, "Ostrevan v%s for LinBPQ\n\n", kVersion);
}

void Console::usage() {
  std::fputs(
      "usage: pelmirad [--help | --version]\n"
      "Reads pelmirad.ini in the working directory, then every SLEEPPERIOD seconds logs into the\n"
      "LinBPQ node's console and has it beacon the stations it heard recently. Any other\n"
      "argument is ignored. pelmirad-check tells what it will do with these settings and this\n"
      "node; see pelmirad(8).\n",
      out);
}

void Console::version() {
  std::fprintf(out, "pelmirad %s\n", kVersion);
}

// `error` is an errno value passed in, so the printing done by no_settings_file beforehand cannot
// change it.
void Console::settings_unreadable(const char* file, int error) {
  std::fprintf(err, "%s: %s\n", file, std::strerror(error));
}

void Console::no_settings_file() {
  std::fputs("No CFG file!\n", out);
  std::fflush(out);
}

void Console::short_settings(int values, int wanted) {
  std::fprintf(out, "CFG file ends after %d of %d values!\n", values, wanted);
  std::fflush(out);
}

void Console::negative_sleep(int period) {
  std::fprintf(out, "SLEEPPERIOD %d is negative!\n", period);
  std::fflush(out);
}

// Built in pieces so that a null `digi` drops the " v " part: ID, WIDE1, 600 and 24 give
// "Beaconing to ID v WIDE1 every 600secs MHCalls <24Hrs old."
void Console::summary(const char* call, const char* destination, const char* digi, int period,
                      int hours) {
  std::fprintf(out, "CFG: CALL=%s :: Beaconing to %s", call, destination);
  if (digi != nullptr) std::fprintf(out, " v %s", digi);
  std::fprintf(out, " every %dsecs MHCalls <%dHrs old.\n", period, hours);
}

void Console::no_socket() {
  std::fputs("Could not create socket", out);
}

// The flush puts this text out before connect_failed continues the line on `err`, a different
// stream.
void Console::socket_created() {
  std::fputs("Socket created", out);
  std::fflush(out);
}

void Console::connect_failed(int error) {
  std::fprintf(err, " - connect failed. Error: %s\n", std::strerror(error));
}

void Console::connected() {
  std::fputs(" - Connected to SWITCH\n\n", out);
}

void Console::sleeping() {
  std::fputs("Sleeping...\n", out);
}

void Console::no_mh_calls() {
  std::fputs("no mh calls!\n\n", out);
}

void Console::no_calls_older(int hours) {
  std::fprintf(out, "No Calls older than %dhrs\n", hours);
}

// Written by length, since a string_view need not end in a zero byte; an empty line prints just
// the line end.
void Console::echo(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
}
