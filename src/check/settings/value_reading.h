#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/report/on_air.h"
#include "check/report/settings_record.h"
#include "settings/settings.h"

// One value, read as it is used: by pelmirad's reader, and then by what consumes it, the
// connect, inet_addr, the node's atoi for its radio port, the node's reading of the unproto line.
// Where that differs from what its line says, the first difference is a finding, in one sentence
// that quotes both sides where both may be shown; what follows from the value as used comes after
// it. Each finding names what it changes on air, which one table weighs (on_air.h).

// A finding, weighed by what it changes on air (on_air.h), or a note: a line of the report, not
// counted.
struct ValueFinding {
  OnAir on_air;
  std::string text;
  bool difference = false;  // a difference between the line and the use, not what follows
  bool note = false;
};

// What the reading of one value knows.
struct ValueLine {
  Setting setting;
  std::string_view text;     // its line as read, without the line end
  std::string_view word;     // the first word of it
  Visibility visibility;     // what of the word may be shown, as the record decided it
  std::string note_shown;    // the text after the word as the report may show it; empty for none
  std::string_view refusal;  // pelmirad's own line where its readcfg refuses to start
  const station_settings& values;
};

// The shortest pause between beacons that does not flood a shared channel, in seconds.
inline constexpr int kFloodingPause = 60;

// Whether the value pelmirad uses for `setting` keeps the station off the air at its start, as
// its finding says: the package's placeholder for the call or the login, or a pause that floods
// a shared channel.
bool keeps_off_air(Setting setting, const station_settings& values);

// The findings of one value: its first difference, then what follows from the value as used.
std::vector<ValueFinding> read_value(const ValueLine& v);

// The value as used, for the report's table: quoted where it may be, or its size.
std::string used_text(const ValueLine& v);
