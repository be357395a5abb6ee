/*
 * Answers questions about the settings file from rows filled beforehand, and words its values so
 * that a withheld one appears only as the mark. shown_values() overlays the mark on a copy of the
 * stored values, and shown_unproto_line() builds its line from that copy when it may not quote the
 * real one. The record itself is left unchanged throughout.
 */
#include "check/report/settings_record.h"

#include <cstring>

#include "beacon/beacon.h"

// The mark counts as a placeholder too, since a printed copy of the settings carries it where a
// login was withheld.
bool SettingsRecord::placeholder_login() const {
  const std::string& user = row(Setting::USERNAME).stored;
  const std::string& password = row(Setting::PASSWD).stored;
  return user.empty() || password.empty() || user == kPlaceholder || password == kPlaceholder ||
         user == kMark || password == kMark;
}

bool SettingsRecord::stops_the_start() const {
  for (const ValueRow& r : rows) {
    if (r.off_air) return true;
  }
  return !starts();
}

Where SettingsRecord::where(Setting setting) const {
  return {row(setting).line, setting};
}

Where SettingsRecord::node() const {
  return {row(Setting::TELNETIP).line, Places::node()};
}

station_settings SettingsRecord::shown_values() const {
  station_settings shown = values;
  for (const ValueRow& r : rows) {
    const SettingField& field = field_of(r.setting);
    if (r.shown() || field.kind == SettingKind::number || r.stored.empty()) continue;
    char* text = text_field(shown, field);
    // The mark is cut to leave room for the ending zero, which memcpy does not add: a field of 7
    // bytes gets 6 of its 8 characters.
    const std::size_t n = std::min(kMark.size(), field.size - 1);
    std::memcpy(text, kMark.data(), n);
    text[n] = '\0';
  }
  return shown;
}

std::string used_text(const ValueRow& row) {
  const SettingField& field = field_of(row.setting);
  if (field.kind == SettingKind::number) return std::to_string(row.number);
  if (row.stored.empty()) return "(empty)";
  // Tested before the branches below, all of which print the stored text.
  if (!row.shown()) {
    return std::string(kMark) + " (" +
           characters(is_login(row.setting) ? row.stored.size() : row.word.size()) + ")";
  }
  if (row.setting == Setting::DIGI && row.stored == "NULL") return "NULL (no digipeater)";
  if (row.setting == Setting::TELNETIP && row.address.address != row.stored) {
    return shown(row.stored) + " (" + row.address.address + ")";
  }
  // The port as its consumer reads it: pelmirad's connect, or the node's atoi.
  if (row.setting == Setting::MHPORT || row.setting == Setting::TELNETPORT) {
    const std::int32_t n = row.setting == Setting::TELNETPORT ? row.port : row.number;
    // The number is added only where it differs from the text as written: "08010" read as 8010
    // gives "08010 (port 8010)", while "8010" stands alone.
    if (std::to_string(n) != row.stored) {
      return shown(row.stored) + (n > 0 ? " (port " + std::to_string(n) + ")"
                                  : row.setting == Setting::MHPORT ? " (no port)"
                                                                   : " (port 0)");
    }
  }
  return shown(row.stored);
}

std::string SettingsRecord::quote(Setting setting) const {
  return shown_value(row(setting).shown(), row(setting).stored);
}

std::string SettingsRecord::shown_unproto_line(std::string_view sent) const {
  // One withheld value among the three is enough to leave `sent` unused.
  if (row(Setting::MHPORT).shown() && row(Setting::UI).shown() && row(Setting::DIGI).shown()) {
    return quoted(sent);
  }
  return quoted(unproto_line(shown_values()).view());
}
