// Fuzz target: pelmirad-check's reading of a settings file, on arbitrary file contents. Besides
// surviving them, it never prints the password nor any piece of the line meant for it: its report
// is byte for byte the same where only that line's letters differ, and so is what --fix tells.
// --fix never makes more errors than it mends, and a second --fix changes nothing.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check/report/named_line.h"
#include "check/report/report.h"
#include "check/report/secret_guard.h"
#include "check/settings/password_places.h"
#include "check/settings/settings_check.h"
#include "check/settings/settings_mend.h"
#include "file_text.h"

namespace {

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

// What the check prints for a settings file, and the settings it read.
std::string report_of(std::string_view input, bool readable_by_all, SettingsRecord& checked) {
  std::FILE* file = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  std::FILE* out = std::tmpfile();
  if (file == nullptr || out == nullptr) std::abort();
  Report report(out);
  check_settings(file, readable_by_all, report, checked);
  std::fclose(file);
  const std::string printed = test::file_text(out);
  std::fclose(out);
  return printed;
}

// What --fix tells of `input`, and the file it writes.
std::string mending_of(std::string_view input, Mending& m) {
  if (!mend_settings(input, m)) std::abort();
  std::FILE* out = std::tmpfile();
  if (out == nullptr) std::abort();
  Report report(out, "pelmirad.ini");
  tell_mending(m, report);
  const std::string told = test::file_text(out);
  std::fclose(out);
  return told;
}

// --fix on `input`: no more errors than it mends, and a second run that changes nothing.
void check_fix(const std::string& input) {
  Mending m;
  const std::string told = mending_of(input, m);
  Mending again;
  mending_of(m.bytes, again);
  if (m.errors_after > m.errors_before || again.bytes != m.bytes || !again.fixed.empty()) {
    std::fprintf(
        stderr,
        "--fix went wrong (errors %d before, %d after%s) on\n%s\n---\n%s---\nmended "
        "as:\n%s",
        m.errors_before, m.errors_after,
        again.bytes != m.bytes || !again.fixed.empty() ? ", a second --fix mends more" : "",
        input.c_str(), told.c_str(), m.bytes.c_str());
    std::abort();
  }
}

// The line the sysop meant as the password, as an editor shows the file: the third line that is
// neither a comment (its first characters "#", ";" or "//") nor blank, whatever ends the lines,
// its blanks around it cut. Its place in `input` is in `at`.
std::string_view meant_password(std::string_view input, std::size_t& at) {
  std::size_t start = input.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
  for (int value = 0; start <= input.size();) {
    std::size_t end = input.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(" \t\v\f");
    if (first != std::string_view::npos && !reads_as_comment(line)) {
      if (value++ == 2) {
        line = line.substr(first, line.find_last_not_of(" \t\v\f") + 1 - first);
        at = start + first;
        return line;
      }
    }
    start = end + 1;
  }
  return {};
}

// `input` with the letters of the secret, the `size` bytes at `at`, made into others of the same
// case, there and wherever else the file holds the same text: a secret is a text, whose letters
// differ wherever it stands. Digits and every other byte stay, and so do a hexadecimal digit's
// kind (a to f become the next of them) and the x of 0x, so that the file keeps its shape and a
// number in the secret its reading: the check words a number's findings by its size (a beacon
// every so many seconds) and by whether it reads as one, without showing it. Every other letter
// becomes one the file holds nowhere.
bool swapped(std::string& input, std::size_t at, std::size_t size) {
  const std::string kUpper = "QZJKVWY", kLower = "qzjkvwy";
  const std::size_t upper = kUpper.find_first_not_of(input);
  const std::size_t lower = kLower.find_first_not_of(input);
  if (upper == std::string::npos || lower == std::string::npos) return false;
  const std::string secret = input.substr(at, size);
  std::string other = secret;
  for (char& c : other) {
    if (c == 'x' || c == 'X') continue;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
      const char first = c >= 'a' ? 'a' : 'A';
      c = static_cast<char>(first + (c - first + 1) % 6);
    } else if (c >= 'A' && c <= 'Z') {
      c = kUpper[upper];
    } else if (c >= 'a' && c <= 'z') {
      c = kLower[lower];
    }
  }
  for (std::size_t from = input.find(secret); from != std::string::npos;
       from = input.find(secret, from + size)) {
    input.replace(from, size, other);
  }
  return true;
}

// The report of `input` is the report of the same file with the letters of the secret, the `size`
// bytes at `at`, swapped away: nothing in it tells what the secret says.
void check_secret(const std::string& input, bool readable_by_all, const std::string& printed,
                  std::size_t at, std::size_t size, bool with_fix = false) {
  const std::string secret = input.substr(at, size);
  // The packaged placeholders are no secrets, and the check names them. A password is one word of
  // printable ASCII with a letter in it; other text gives messages that depend on what it says (a
  // number's size, a zero byte that ends the text pelmirad reads), which no swap keeps.
  if (secret.size() < 4 || secret.find(kPlaceholder) != std::string::npos ||
      secret.find(kCallPlaceholder) != std::string::npos) {
    return;
  }
  bool letter = false;
  for (const char c : secret) {
    if (c <= ' ' || c > '~') return;
    letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  if (!letter) return;
  // A password that looks like another setting's value, or a number, cannot be told from one, nor
  // a line that names a setting as an ini file does, whose letters make the file's shape.
  const std::string_view word = std::string_view(secret).substr(0, secret.find_first_of(" \t"));
  if (cannot_be_the_password(word) || named_line(secret).named) return;
  std::string other_input = input;
  if (!swapped(other_input, at, size)) return;
  // The mark a rich-text file starts with tells the file's kind, which a swap of its letters
  // changes.
  constexpr std::string_view kRichText = "{\\rtf";
  if (input.compare(0, kRichText.size(), kRichText) == 0 &&
      other_input.compare(0, kRichText.size(), kRichText) != 0) {
    return;
  }
  SettingsRecord other;
  const std::string other_printed = report_of(other_input, readable_by_all, other);
  if (other_printed != printed) {
    std::fprintf(stderr,
                 "the report tells the secret \"%s\": it differs where only its letters do, for\n"
                 "%s\n---\n%s---\nwith the letters swapped:\n%s",
                 secret.c_str(), input.c_str(), printed.c_str(), other_printed.c_str());
    std::abort();
  }
  if (!with_fix) return;
  Mending m, other_m;
  const std::string told = mending_of(input, m), other_told = mending_of(other_input, other_m);
  if (told != other_told) {
    std::fprintf(stderr,
                 "--fix tells the secret \"%s\": it differs where only its letters do, for\n"
                 "%s\n---\n%s---\nwith the letters swapped:\n%s",
                 secret.c_str(), input.c_str(), told.c_str(), other_told.c_str());
    std::abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const bool readable_by_all = (data[0] & 1) != 0;
  SettingsRecord checked;
  const std::string printed = report_of(input, readable_by_all, checked);

  // The password as pelmirad reads it, where the file holds it once, and the line the sysop meant
  // for it, however the file's shape moved it.
  const std::string password(text_of(checked.values.PASSWD));
  if (!password.empty() && occurrences(input, password) == 1) {
    check_secret(input, readable_by_all, printed, input.find(password), password.size());
  }
  std::size_t at = 0;
  const std::string_view meant = meant_password(input, at);
  check_secret(input, readable_by_all, printed, at, meant.size(), true);
  check_fix(input);
  if (meant.size() < 4) return 0;

  // The same file as sysops rearrange it: the password's line swapped with the line above or below
  // it, as an editor's cut and paste swaps two lines, any other line dropped, any line doubled.
  // The secret is still the line meant for the password. (Where the password's line and one far
  // from it trade places, nothing in the file tells the password from that value's slip.)
  std::vector<std::string> lines;
  std::size_t secret_line = 0, secret_column = 0;
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\n', start);
    end = end == std::string::npos ? input.size() : end + 1;
    if (at >= start && at < end) {
      secret_line = lines.size();
      secret_column = at - start;
    }
    lines.push_back(input.substr(start, end - start));
    start = end;
  }
  if (lines.size() > 16 || lines[secret_line].back() != '\n') return 0;
  const auto check_variant = [&](const std::vector<std::string>& variant, std::size_t line) {
    std::string text;
    std::size_t secret_at = 0;
    for (std::size_t i = 0; i < variant.size(); ++i) {
      if (i == line) secret_at = text.size() + secret_column;
      text += variant[i];
    }
    SettingsRecord rearranged;
    const std::string shown = report_of(text, readable_by_all, rearranged);
    check_secret(text, readable_by_all, shown, secret_at, meant.size());
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].back() != '\n') continue;
    if (i + 1 == secret_line || i == secret_line + 1) {
      std::vector<std::string> swapped_lines = lines;
      std::swap(swapped_lines[i], swapped_lines[secret_line]);
      check_variant(swapped_lines, i);
    }
    if (i != secret_line) {
      std::vector<std::string> dropped = lines;
      dropped.erase(dropped.begin() + static_cast<long>(i));
      check_variant(dropped, i < secret_line ? secret_line - 1 : secret_line);
    }
    std::vector<std::string> doubled = lines;
    doubled.insert(doubled.begin() + static_cast<long>(i), lines[i]);
    check_variant(doubled, i < secret_line ? secret_line + 1 : secret_line);
  }
  return 0;
}
