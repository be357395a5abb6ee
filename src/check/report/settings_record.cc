#include "check/report/settings_record.h"

#include "check/report/report.h"

bool SettingsRecord::starts() const {
  return pelmirad_starts;
}

bool SettingsRecord::placeholder_login() const {
  const std::string_view user = text_of(values.USERNAME), password = text_of(values.PASSWD);
  return user.empty() || password.empty() || user == kPlaceholder || password == kPlaceholder;
}

bool SettingsRecord::stops_the_start() const {
  for (const bool off : off_air) {
    if (off) return true;
  }
  return !starts();
}

Where SettingsRecord::where(Setting setting) const {
  const int index = index_of(setting);
  return {lines[index], std::string(kSettingFields[index].name)};
}

Where SettingsRecord::node() const {
  return {lines[index_of(Setting::TELNETIP)], "node"};
}

std::string shown_value(Visibility visibility, std::string_view text, std::size_t size, int line) {
  if (visibility == Visibility::shown) return quoted(text);
  return line > 0 ? withheld_at(line, size) : withheld_size(size);
}

std::string SettingsRecord::quote(Setting setting) const {
  const int index = index_of(setting);
  return shown_value(visibility[index], text_field(values, kSettingFields[index]),
                     words[index].size(), lines[index]);
}

bool SettingsRecord::hidden(Setting setting) const {
  return visibility[index_of(setting)] != Visibility::shown;
}

std::string SettingsRecord::shown_line(std::string_view line,
                                       std::initializer_list<Setting> settings) const {
  std::string shown_text(line);
  for (const Setting setting : settings) {
    if (!hidden(setting)) continue;
    // The radio port of an unproto line is named where it is withheld: what goes on air, the
    // destination and the digipeaters, is shown.
    const std::string value = text_field(values, field_of(setting));
    const std::size_t at = shown_text.find(" " + value + " ");
    if (setting != Setting::MHPORT || value.empty() || at == std::string::npos) {
      return ::withheld("a line with " + std::string(field_of(setting).name) + " in it");
    }
    shown_text.replace(at + 1, value.size(), "(MHPORT)");
  }
  return quoted(guard.redact(shown_text));
}
