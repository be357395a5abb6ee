#pragma once

#include <cstdio>

#include "check/report/settings_record.h"

// The settings file as pelmirad reads it, a piece at a time with its own reader, and as its sysop
// meant it: of the readings that take one doubtful line for a value or not, the one under which
// the most values look like what they stand for.

// Reads `file` with pelmirad's own readcfg into the record: its values, every piece with what the
// check asks of it, read once, and, the way the reader goes on, the pieces past the tenth value;
// then the file's bytes where they are no plain text, and the reading its sysop meant. Returns
// false, with errno set, where pelmirad's reading cannot be run at all.
bool read_settings(std::FILE* file, SettingsRecord& record);
