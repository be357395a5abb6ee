#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "check/report/report.h"
#include "check/report/secret_guard.h"
#include "settings/settings.h"

// The mark of a value the check may not show, in its print of the settings: one word, so that
// the line it stands on reads as one value.
inline constexpr std::string_view kWithheldMark = "********";

// How much of a value of the file the report may show: the value, only its size (a value that
// fails its setting's rule, as a password moved there does, or a piece of a cut line), or nothing
// read from it either, not even a number's digits (the login, which nothing in the file tells from
// a password, and whatever stands where the password may).
enum class Visibility { shown, size_only, secret };

// The one print of a value of the file: `text` quoted where it may be shown, otherwise the size
// it is written with, and its line where one is given.
std::string shown_value(Visibility visibility, std::string_view text, std::size_t size,
                        int line = 0);

// The settings as pelmirad reads them, with the line of the file each value came from.
struct SettingsRecord {
  station_settings values;
  std::array<int, kSettingsValues> lines{};            // 0 for a value the file does not have
  std::array<std::size_t, kSettingsValues> columns{};  // where each value starts in its line
  std::array<std::string, kSettingsValues> words;      // each value as the file writes it
  int count = 0;
  bool pelmirad_starts = false;  // pelmirad's own readcfg took the file
  // What of each value may be shown, decided once, where the settings are read.
  std::array<Visibility, kSettingsValues> visibility{};
  // Text after a value is shown, through the guard, only where the file's shape is not in doubt:
  // otherwise it may be the password moved there.
  bool notes_shown = false;
  // Each value as its consumer uses it, as the table shows it ("127.1 (127.0.0.1)"), and, where
  // the file's shape moved it, the setting its line was meant for ("PASSWD"; "no setting").
  std::array<std::string, kSettingsValues> used;
  std::array<std::string, kSettingsValues> meant_for;
  // The values whose findings follow from a cause the file's own finding told: a moved value, or
  // any in a file written as an ini file.
  std::array<bool, kSettingsValues> caused{};
  std::string refusal;  // pelmirad's own line where it refuses to start
  // The values whose own finding keeps the station off the air at its start: the package's
  // placeholders, and a pause that floods a shared channel.
  std::array<bool, kSettingsValues> off_air{};
  // Knows where in the file the password may stand; everything quoted from the file, and every
  // node answer shown, passes through it.
  SecretGuard guard;

  // pelmirad starts with these, as its own readcfg said.
  bool starts() const;
  // The login is still empty or the packaged placeholder.
  bool placeholder_login() const;
  // What keeps a station off the air at its start: pelmirad would not start, or a value's finding
  // keeps it off (off_air). Every other finding is the journal's to tell, and pelmirad starts.
  bool stops_the_start() const;
  // The setting and its line, 0 where the file has none.
  Where where(Setting setting) const;
  // The node itself, at the line that names its address.
  Where node() const;
  // A text value in double quotes as pelmirad uses it, or its size where it is withheld.
  std::string quote(Setting setting) const;
  // True when a value may not be shown.
  bool hidden(Setting setting) const;
  // A line the check or pelmirad sends, quoted, unless a value of `settings` in it is withheld.
  std::string shown_line(std::string_view line, std::initializer_list<Setting> settings) const;
};
