#include "settings/settings.h"

#include <memory>

#include "console/console.h"
#include "text/ascii.h"

namespace {

// fgets with this buffer takes at most 79 bytes a read: longer lines arrive in pieces, and each
// piece counts as a line of its own.
constexpr int kLineBuffer = 80;

// The first word of `line`, cut at the field's capacity.
template <std::size_t N>
void store_word(std::array<char, N>& field, const char* line) {
  while (is_space(*line)) ++line;
  std::size_t n = 0;
  for (; n + 1 < N && line[n] != '\0' && !is_space(line[n]); ++n) field[n] = line[n];
  field[n] = '\0';
}

// The run of letters and digits at the very start of `line`: an SSID suffix is dropped.
void store_call(std::array<char, 10>& field, const char* line) {
  std::size_t n = 0;
  for (; n + 1 < field.size() && is_alnum(line[n]); ++n) field[n] = line[n];
  field[n] = '\0';
}

void store_value(station_settings& s, int index, const char* line) {
  switch (index) {
    case 0:
      store_call(s.MYCALL, line);
      break;
    case 1:
      store_word(s.USERNAME, line);
      break;
    case 2:
      store_word(s.PASSWD, line);
      break;
    case 3:
      store_word(s.TELNETIP, line);
      break;
    case 4:
      store_word(s.TELNETPORT, line);
      break;
    case 5:
      store_word(s.MHPORT, line);
      break;
    case 6:
      s.SLEEPPERIOD = parse_number(line);
      break;
    case 7:
      store_word(s.UI, line);
      break;
    case 8:
      store_word(s.DIGI, line);
      break;
    default:
      s.MHHOURS = parse_number(line);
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

int readcfg(std::FILE* file, station_settings& settings, Console& console) {
  char line[kLineBuffer];
  int values = 0;
  while (values < kSettingsValues && std::fgets(line, sizeof line, file) != nullptr) {
    if (line[0] == '#') continue;
    store_value(settings, values++, line);
  }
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
