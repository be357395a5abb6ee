#pragma once

#include <cstdio>
#include <string_view>

// Every message the program prints, byte for byte, in one place. Progress goes to `out`; the one
// system error report goes to `err`. It knows no room above it: callers hand it plain values.
struct Console {
  std::FILE* out;
  std::FILE* err;

  void banner();
  // What `pelmirad --help` and `pelmirad --version` print.
  void usage();
  void version();
  void no_settings_file();
  // The settings file is there but cannot be opened: the system error report, after
  // no_settings_file.
  void settings_unreadable(const char* file, int error);
  void short_settings(int values, int wanted);
  void negative_sleep(int period);
  // `digi` is null when the beacon goes out without a digipeater.
  void summary(const char* call, const char* destination, const char* digi, int period, int hours);

  void no_socket();
  void socket_created();
  void connect_failed(int error);
  void connected();
  void sleeping();

  void no_mh_calls();
  void no_calls_older(int hours);
  // One beacon line as sent, CR and CR LF included, then a line end.
  void echo(std::string_view line);
};

inline constexpr char kVersion[] = "0.2a";
