#pragma once

#include <string>
#include <vector>

#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "settings/settings.h"

// One value, read from its row as it is used: by pelmirad's reader, and then by what consumes it,
// the connect, inet_addr, the node's atoi for its radio port, the node's reading of the unproto
// line. Where that differs from what its line says, the first difference is a finding, in one
// sentence that quotes both sides where both may be shown; what follows from the value as used
// comes after it. Each finding names what it changes on air, which the report weighs.

// The shortest pause between beacons that does not flood a shared channel, in seconds.
inline constexpr int kFloodingPause = 60;

// Whether the value pelmirad uses for `row` keeps the station off the air at its start, as its
// finding says: the package's placeholder for the call or the login, the mark of a print of the
// settings in the login, a pause that floods a shared channel, or the password where pelmirad
// would send it on air or print it.
bool keeps_off_air(const ValueRow& row);

// The findings of one value, at its place: its first difference, then what follows from the value
// as used.
std::vector<Finding> read_value(const SettingsRecord& record, const ValueRow& row);
