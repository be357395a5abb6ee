#include "settings/settings.h"

#include <cstring>
#include <memory>
#include <utility>

#include "console/console.h"
#include "text/ascii.h"

namespace {

// fgets with this buffer takes at most 79 bytes a read: longer lines arrive in pieces, and each
// piece counts as a line of its own.
constexpr int kLineBuffer = 80;

// The first word of `line`, cut at the field's capacity.
void store_word(char* field, std::size_t size, const char* line) {
  while (is_space(*line)) ++line;
  std::size_t n = 0;
  for (; n + 1 < size && line[n] != '\0' && !is_space(line[n]); ++n) field[n] = line[n];
  field[n] = '\0';
}

// The run of letters and digits at the very start of `line`: an SSID suffix is dropped.
void store_call(char* field, std::size_t size, const char* line) {
  std::size_t n = 0;
  for (; n + 1 < size && is_alnum(line[n]); ++n) field[n] = line[n];
  field[n] = '\0';
}

void store_value(station_settings& s, const SettingField& field, const char* line) {
  switch (field.kind) {
    case SettingKind::call:
      store_call(text_field(s, field), field.size, line);
      break;
    case SettingKind::word:
      store_word(text_field(s, field), field.size, line);
      break;
    case SettingKind::number:
      number_field(s, field) = parse_number(line);
      break;
  }
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool has_digi(const station_settings& settings) {
  return text_of(settings.DIGI) != "NULL";
}

const char* text_field(const station_settings& settings, const SettingField& field) {
  return reinterpret_cast<const char*>(&settings) + field.offset;
}

char* text_field(station_settings& settings, const SettingField& field) {
  return const_cast<char*>(text_field(std::as_const(settings), field));
}

const std::int32_t& number_field(const station_settings& settings, const SettingField& field) {
  return *reinterpret_cast<const std::int32_t*>(text_field(settings, field));
}

std::int32_t& number_field(station_settings& settings, const SettingField& field) {
  return const_cast<std::int32_t&>(number_field(std::as_const(settings), field));
}

int read_values(std::FILE* file, station_settings& settings, SettingsListener* listener) {
  char line[kLineBuffer];
  int values = 0;
  int number = 0;
  bool rest = false;  // the last piece did not end its line
  // Cleared before each read, so that an LF in the buffer is this read's even when a zero byte
  // in the line hides it from the string functions.
  std::memset(line, 0, sizeof line);
  while (values < kSettingsValues && std::fgets(line, sizeof line, file) != nullptr) {
    if (!rest) ++number;
    const bool is_rest = rest;
    rest = std::memchr(line, '\n', sizeof line) == nullptr;
    const bool comment = line[0] == '#';
    if (!comment) store_value(settings, kSettingFields[values], line);
    if (listener) listener->piece({line, number, is_rest, !rest, comment ? -1 : values});
    std::memset(line, 0, sizeof line);
    if (!comment) ++values;
  }
  return values;
}

int readcfg(std::FILE* file, station_settings& settings, Console& console) {
  const int values = read_values(file, settings, nullptr);
  // A short file leaves settings unset; running on with an empty address or a zero pause would
  // only hammer the node, so it is refused.
  if (values < kSettingsValues) {
    console.short_settings(values, kSettingsValues);
    return 1;
  }
  console.summary(settings.MYCALL.data(), settings.UI.data(),
                  has_digi(settings) ? settings.DIGI.data() : nullptr, settings.SLEEPPERIOD,
                  settings.MHHOURS);
  // The pause takes an unsigned count: a negative period would stop the station for decades.
  if (settings.SLEEPPERIOD < 0) {
    console.negative_sleep(settings.SLEEPPERIOD);
    return 1;
  }
  return 0;
}

int readcfg(station_settings& settings, Console& console) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(kSettingsFile, "r"));
  if (!file) {
    console.no_settings_file();
    return 1;
  }
  return readcfg(file.get(), settings, console);
}
