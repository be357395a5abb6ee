#include "check/report/settings_print.h"

#include <cstdint>
#include <string>

#include "check/report/report.h"
#include "check/report/settings_record.h"
#include "settings/settings.h"

namespace {

// The value line pelmirad reads back as the value it stored: a word that starts with '#' would be
// a comment, and is written after a blank, which a word's reading skips. A value the report may
// not show is the mark, a number never.
std::string value_line(const ValueRow& row) {
  if (field_of(row.setting).kind == SettingKind::number) return std::to_string(row.number);
  if (row.stored.empty()) return row.stored;
  if (!row.shown()) return std::string(kMark);
  return row.stored[0] == '#' ? " " + row.stored : row.stored;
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
    comment(out, "pelmirad does not start with it: it prints " + quoted(record.refusal()));
  }
  for (const ValueRow& row : record.rows) {
    const std::string name(field_of(row.setting).name);
    if (!row.present()) {
      comment(out, name + ": missing; the file ends before it");
      continue;
    }
    // Where the file's shape moved a value, the line pelmirad takes it from is named by what it
    // was meant for, which a print read back names the same way.
    const std::string from =
        !row.moved      ? ""
        : row.meant_for ? ", from the line meant for " + std::string(field_of(*row.meant_for).name)
                        : std::string(", from a line meant as no value");
    comment(out, name + from + ": " + used_text(row));
    std::fprintf(out, "%s\n", value_line(row).c_str());
  }
}
