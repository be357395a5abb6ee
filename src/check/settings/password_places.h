#pragma once

#include <string_view>

struct SettingsRecord;

// Where in the settings file the node password may stand, told to the record's guard, and what of
// each value the report may therefore show: the one rule of what may be shown.

// Whether a word cannot be the password whatever its place: a number (any text of digits without a
// letter, an address with its port among them), a value that passes a setting's rule other than
// the login's (a callsign, an address, NULL, a host name this machine knows), or a comment mark
// alone. A comment's words may be anything, the password commented out among them.
bool cannot_be_the_password(std::string_view word);

// Tells the guard every place the password may stand: the line pelmirad takes it from and the one
// the reading of the file meant for it, the third value line as an editor shows the file, whatever
// follows the user name on its line, and a line that names the login. Then decides, once, what of
// each value may be shown: a value is withheld only where it may be the password or a piece of it.
void decide_what_may_be_shown(SettingsRecord& record);
