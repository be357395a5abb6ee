#pragma once

// The station the tests run, defined once: its ten values in the file's order, the settings file
// that holds them and the same settings in memory, all laid out by the settings room's own table
// of fields.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace test {

inline constexpr char kUser[] = "G0USR";
inline constexpr char kPassword[] = "fixture-pw";  // a test fixture, not a real secret

// A settings file: `comment` as its first line unless empty, then each of `lines`.
inline std::string settings_file(const std::vector<std::string>& lines,
                                 std::string_view comment = "# pelmirad settings") {
  std::string text;
  if (!comment.empty()) text.append(comment).append("\n");
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class Station {
 public:
  // The usual station: G0MYC logging in as kUser to a node console on 127.0.0.1:8010, announcing
  // port 1 every 60 s to ID without a digipeater, stations heard within 3 hours.
  Station()
      : values_{"G0MYC", kUser, kPassword, "127.0.0.1", "8010", "1", "60", "ID", "NULL", "3"} {}

  // One value.
  Station& set(Setting setting, std::string value) {
    values_[static_cast<std::size_t>(index_of(setting))] = std::move(value);
    return *this;
  }
  Station& port(std::uint16_t port) { return set(Setting::TELNETPORT, std::to_string(port)); }
  std::vector<std::string> values() const { return {values_.begin(), values_.end()}; }

  std::string file(std::string_view comment = "# pelmirad settings") const {
    return settings_file(values(), comment);
  }

  // The settings as the reader leaves them for these values, each text cut at its field.
  station_settings settings() const {
    station_settings s;
    char* base = reinterpret_cast<char*>(&s);
    for (int i = 0; i < kSettingsValues; ++i) {
      const SettingField& field = kSettingFields[i];
      const std::string& value = values_[static_cast<std::size_t>(i)];
      if (field.kind == SettingKind::number) {
        const std::int32_t number = std::atoi(value.c_str());
        std::memcpy(base + field.offset, &number, sizeof number);
      } else {
        std::memset(base + field.offset, 0, field.size);
        std::memcpy(base + field.offset, value.data(), std::min(value.size(), field.size - 1));
      }
    }
    return s;
  }

 private:
  std::array<std::string, kSettingsValues> values_;
};

}  // namespace test
