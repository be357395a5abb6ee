#pragma once

#include <cstdio>
#include <string_view>

struct SettingsRecord;

// The settings file as pelmirad reads it, printed in pelmirad.ini's own form: each value pelmirad
// stores on a line of its own, under a comment that names its setting, what pelmirad makes of it
// and, where the file's shape moved it, the setting the line pelmirad takes it from was meant for.
// A value the check may not show, the login among them, is kWithheldMark. Read back by pelmirad,
// the print gives the same values, once the withheld ones are put back.
void print_settings(const SettingsRecord& record, std::string_view path, std::FILE* out);
