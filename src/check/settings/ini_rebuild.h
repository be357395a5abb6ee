#pragma once

#include <optional>
#include <string>

#include "check/report/settings_record.h"

// A settings file written as an ini file, NAME=value, as pelmirad reads one: the ten values alone,
// in its order, each under a comment that names it, each copied byte for byte from the line that
// named it. The comments stay, above the value they stood above; a section's header and any
// other line become comments. None where a setting is named twice, or not at all, and its value
// is unknown; an empty DIGI is NULL, which says no digipeater plainly.
std::optional<std::string> values_alone(const SettingsRecord& record);
