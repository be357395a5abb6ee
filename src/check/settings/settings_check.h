#pragma once

#include <cstdio>

#include "check/report/settings_record.h"

class Report;

// Reads `file` with pelmirad's own reader into `record`, one row per value, shows each value as
// pelmirad will use it (never the login, only its length), and reports each value whose use
// differs from what its line says, and what follows from it, by the one reading of
// value_reading.h; a line the file's shape moved is a cause of its own, with what it moved listed
// beneath it. `readable_by_all` tells whether every user of the machine can read the file. False,
// with errno set, where the reading cannot be run at all.
bool check_settings(std::FILE* file, bool readable_by_all, Report& report, SettingsRecord& record);
