#include "settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "system/file.h"
#include "text/ascii.h"

namespace {

// The value's text, cut at the field's capacity.
void store_text(char* field, std::size_t size, std::string_view value) {
  // One byte is kept for the terminator: a 10-byte field takes the first 9 characters of a longer
  // value.
  const std::size_t n = std::min(value.size(), size - 1);
  if (n > 0) std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

void store_value(station_settings& s, const SettingField& field, std::string_view value) {
  if (field.kind == SettingKind::number) {
    number_field(s, field) = parse_number(value);
  } else {
    store_text(text_field(s, field), field.size, value);
  }
}

}  // namespace

ValueSpan value_span(SettingKind kind, std::string_view line) {
  std::size_t start = 0;
  // A callsign has to start in the first column: " AB1" gives an empty value, while the other
  // kinds skip the space.
  if (kind != SettingKind::call) {
    while (start < line.size() && is_space(line[start])) ++start;
  }
  std::size_t end = start;
  switch (kind) {
    case SettingKind::call:
      while (end < line.size() && is_alnum(line[end])) ++end;
      break;
    case SettingKind::word:
      while (end < line.size() && !is_space(line[end])) ++end;
      break;
    case SettingKind::number:
      if (end < line.size() && (line[end] == '+' || line[end] == '-')) ++end;
      // A sign without a digit, as in "-x", is no number; the empty span is then stored as 0.
      if (end == line.size() || !is_digit(line[end])) return {start, 0};
      while (end < line.size() && is_digit(line[end])) ++end;
      break;
  }
  return {start, end - start};
}

bool has_digi(const station_settings& settings) {
  return text_of(settings.DIGI) != "NULL";
}

const char* text_field(const station_settings& settings, const SettingField& field) {
  return reinterpret_cast<const char*>(&settings) + field.offset;
}

char* text_field(station_settings& settings, const SettingField& field) {
  // Casting const away is allowed because the caller's object came in as non-const.
  return const_cast<char*>(text_field(std::as_const(settings), field));
}

const std::int32_t& number_field(const station_settings& settings, const SettingField& field) {
  return *reinterpret_cast<const std::int32_t*>(text_field(settings, field));
}

std::int32_t& number_field(station_settings& settings, const SettingField& field) {
  return const_cast<std::int32_t&>(number_field(std::as_const(settings), field));
}

bool SettingsReader::next(SettingsPiece& piece) {
  // Cleared before each read, so that an LF in the buffer is this read's even when a zero byte in
  // the line hides it from the string functions.
  buffer_.fill('\0');
  if (std::fgets(buffer_.data(), static_cast<int>(buffer_.size()), file_) == nullptr) return false;
  if (!rest_) {
    ++line_;
    column_ = 0;
  }
  // Saved before rest_ is set for the next read: it tells whether this piece continues a line.
  const bool is_rest = rest_;
  rest_ = std::memchr(buffer_.data(), '\n', buffer_.size()) == nullptr;
  const bool comment = buffer_[0] == '#';
  const std::string_view text(buffer_.data());
  ValueSpan span;
  if (!comment && values_ < kSettingsValues) span = value_span(kSettingFields[values_].kind, text);
  piece = {text, line_, is_rest, !rest_, comment ? -1 : values_, span, column_};
  // A read takes the buffer's size less its terminator, whatever zero bytes it holds.
  column_ += buffer_.size() - 1;
  // Pieces count, not lines: a first line of 100 letters supplies MYCALL from its first 79 and
  // USERNAME from the other 21.
  if (!comment) ++values_;
  return true;
}

int read_values(SettingsReader& reader, station_settings& settings, SettingsListener* listener) {
  int values = 0;
  SettingsPiece piece{};
  // The count is tested first, so no piece past the tenth value is read.
  while (values < kSettingsValues && reader.next(piece)) {
    if (piece.value >= 0) {
      store_value(settings, kSettingFields[piece.value],
                  part(piece.text, piece.span.start, piece.span.size));
      ++values;
    }
    if (listener) listener->piece(piece);
  }
  return values;
}

int readcfg(std::FILE* file, station_settings& settings, Console& console,
            SettingsListener* listener) {
  SettingsReader reader(file);
  const int values = read_values(reader, settings, listener);
  // A short file leaves settings unset; running on with an empty address or a zero pause would
  // only hammer the node, so it is refused.
  if (values < kSettingsValues) {
    console.short_settings(values, kSettingsValues);
    return 1;
  }
  console.summary(settings.MYCALL.data(), settings.UI.data(),
                  has_digi(settings) ? settings.DIGI.data() : nullptr, settings.SLEEPPERIOD,
                  settings.MHHOURS);
  if (!settings_usable(values, settings)) {
    console.negative_sleep(settings.SLEEPPERIOD);
    return 1;
  }
  return 0;
}

int readcfg(station_settings& settings, Console& console) {
  File file(std::fopen(kSettingsFile, "r"));
  if (!file) {
    // A file that is there but cannot be opened is told apart from none by the system's reason.
    const int error = errno;
    console.no_settings_file();
    if (error != ENOENT) console.settings_unreadable(kSettingsFile, error);
    return 1;
  }
  return readcfg(file.get(), settings, console);
}
