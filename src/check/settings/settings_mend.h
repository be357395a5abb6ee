#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/report/report.h"
#include "check/report/settings_record.h"

// pelmirad-check --fix: the settings file as its sysop meant it, made of the findings' own
// remedies. Each pass checks the text as pelmirad reads it and makes every certain remedy whose
// lines no other remedy of the pass touches; a remedy that writes the whole file anew, its plain
// text or its values alone, is a pass of its own, since every line moves. The passes end when no
// remedy is left, or a pass would change nothing, or make more errors than it mends: then that
// pass is not made. Nothing here writes a file, or says a byte of the password.

// An edit made: the places it mended, the line of the mended file that shows it (0 where the
// file was written anew: then its first setting's line), and what changed.
struct Fix {
  Places places;
  int line = 0;
  std::string told;
};

// A finding of the mended file left for its sysop, an error or a warning, and why.
struct Left {
  Where where;
  std::string why;
};

struct Mending {
  std::string bytes;  // the file as mended: the original's where nothing was mended
  std::vector<Fix> fixed;
  std::vector<Left> left;
  SettingsRecord record;   // the mended file as pelmirad reads it
  int errors_before = 0;   // the settings' errors in the original
  int errors_after = 0;    // and in the mended file
  bool held_back = false;  // a pass would have made more errors than it mended, and was not made
};

// Mends `original`. False, with errno set, where the check cannot be run on it.
bool mend_settings(std::string_view original, Mending& mending);

// What was mended and what was left, a line each in the report's own form: "fixed", "left".
void tell_mending(const Mending& mending, Report& report);
