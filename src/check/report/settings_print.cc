#include "check/report/settings_print.h"

#include <cstdint>
#include <string>

#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "settings/settings.h"

namespace {

// The value line pelmirad reads back as the value it stored: a word that starts with '#' would be
// a comment, and is written after a blank, which a word's reading skips.
std::string value_line(const SettingsRecord& record, Setting setting) {
  const SettingField& field = field_of(setting);
  // A number read from no digit is 0, which tells nothing of a word that may not be shown.
  if (field.kind == SettingKind::number) {
    const std::int32_t n = number_field(record.values, field);
    return record.hidden(setting) && n != 0 ? std::string(kWithheldMark) : std::to_string(n);
  }
  const std::string text = text_field(record.values, field);
  if (text.empty()) return text;
  if (record.hidden(setting)) return std::string(kWithheldMark);
  return text[0] == '#' ? " " + text : text;
}

// A comment, on as many lines as it takes: pelmirad reads a line of more than kLongestLine
// characters in pieces, and the rest of a comment would be a value.
void comment(std::FILE* out, std::string_view text) {
  constexpr std::size_t kWidth = kLongestLine - 2;
  while (!text.empty()) {
    std::size_t cut = text.size();
    if (cut > kWidth) {
      cut = text.rfind(' ', kWidth);
      if (cut == std::string_view::npos || cut == 0) cut = kWidth;
    }
    std::fprintf(out, "# %.*s\n", static_cast<int>(cut), text.data());
    text.remove_prefix(cut);
    while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  }
}

}  // namespace

void print_settings(const SettingsRecord& record, std::string_view path, std::FILE* out) {
  comment(out, std::string(path) + " as pelmirad reads it (pelmirad-check --print-settings)");
  if (!record.starts()) {
    comment(out, "pelmirad does not start with it: it prints " + quoted(record.refusal));
  }
  for (int s = 0; s < kSettingsValues; ++s) {
    const Setting setting = setting_at(s);
    const std::string name(field_of(setting).name);
    if (record.lines[s] == 0) {
      comment(out, name + ": missing; the file ends before it");
      continue;
    }
    // Where the file's shape moved a value, the line pelmirad takes it from is named by what it
    // was meant for, which a print read back names the same way.
    const std::string& meant = record.meant_for[s];
    const std::string from = meant.empty()           ? ""
                             : meant == "no setting" ? ", from a line meant as no value"
                                                     : ", from the line meant for " + meant;
    comment(out, name + from + ": " + record.used[s]);
    std::fprintf(out, "%s\n", value_line(record, setting).c_str());
  }
}
