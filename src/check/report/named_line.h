#pragma once

#include <string_view>

#include "settings/settings.h"
#include "text/ascii.h"

// A line written as an ini file has it, "NAME=value" or "NAME: value", NAME a setting's (in any
// case), or "[section]": a shape pelmirad reads as a value like any other, whose sysop meant
// NAME's value by it.
struct NamedLine {
  bool named = false;
  Setting setting = Setting::MYCALL;
  std::string_view value;  // after the '=' or ':', its blanks cut
};

inline NamedLine named_line(std::string_view text) {
  text = trimmed(text);
  for (int s = 0; s < kSettingsValues; ++s) {
    const std::string_view name = kSettingFields[s].name;
    if (text.size() <= name.size() || !same_but_case(text.substr(0, name.size()), name)) continue;
    const std::string_view rest = trimmed(text.substr(name.size()));
    if (rest.empty() || (rest[0] != '=' && rest[0] != ':')) continue;
    return {true, setting_at(s), trimmed(rest.substr(1))};
  }
  return {};
}

inline bool is_section_line(std::string_view text) {
  text = trimmed(text);
  return text.size() >= 2 && text.front() == '[' && text.back() == ']';
}
