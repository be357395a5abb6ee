#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "check/secret_guard.h"
#include "settings/settings.h"

class Report;

// The settings as pelmirad reads them, with the line of the file each value came from.
struct CheckedSettings {
  station_settings values;
  std::array<int, kSettingsValues> lines{};            // 0 for a value the file does not have
  std::array<std::size_t, kSettingsValues> columns{};  // where each value starts in its line
  std::array<std::string, kSettingsValues> words;      // each value as the file writes it
  int count = 0;
  // Knows where in the file the password may stand; everything quoted from the file, and every
  // node answer shown, passes through it.
  SecretGuard guard;

  // pelmirad starts with these: the file has ten values and the pause is not negative.
  bool starts() const;
  // The login is still empty or the packaged placeholder.
  bool placeholder_login() const;
  // "PASSWD (line 6)", or "MHHOURS (missing)".
  std::string where(int index) const;
  std::string where(std::string_view name) const { return where(setting_index(name)); }
  // A text value in double quotes as pelmirad uses it, unless it may show the password.
  std::string quote(int index) const;
  std::string quote(std::string_view name) const { return quote(setting_index(name)); }
  // True when a value may show the password.
  bool hidden(int index) const;
};

// Reads `file` with pelmirad's own reader, shows each value as pelmirad will use it (never the
// password, only its length), and reports every value that will not do what the sysop meant.
// `readable_by_all` tells whether every user of the machine can read the file.
CheckedSettings check_settings(std::FILE* file, bool readable_by_all, Report& report);
