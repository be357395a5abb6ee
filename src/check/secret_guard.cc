#include "check/secret_guard.h"

#include "check/report.h"
#include "settings/settings.h"
#include "text/ascii.h"

namespace {

// A line as an editor shows the file: ended by CR LF, CR or LF, with its place in the file's LF
// lines, which pelmirad and the check's findings count.
struct EditorLine {
  std::string_view text;
  int line;
  std::size_t column;
};

std::vector<EditorLine> editor_lines(std::string_view bytes) {
  std::vector<EditorLine> lines;
  int line = 1;
  std::size_t column = 0;
  if (starts_with(bytes, kByteOrderMark)) {
    bytes.remove_prefix(kByteOrderMark.size());
    column = kByteOrderMark.size();
  }
  std::size_t start = 0;
  for (std::size_t at = 0; at <= bytes.size(); ++at) {
    if (at < bytes.size() && bytes[at] != '\r' && bytes[at] != '\n') continue;
    if (at < bytes.size() || start < at) {
      lines.push_back({bytes.substr(start, at - start), line, column});
    }
    if (at == bytes.size()) break;
    const bool crlf = bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n';
    if (crlf) ++at;
    if (bytes[at] == '\n') {
      ++line;
      column = 0;
    } else {
      column += at + 1 - start;
    }
    start = at + 1;
  }
  return lines;
}

// The first word, as pelmirad reads a word value.
std::string_view first_word(std::string_view text) {
  const ValueSpan span = value_span(SettingKind::word, text);
  return part(text, span.start, span.size);
}

}  // namespace

void SecretGuard::learn_file(std::string_view bytes) {
  const std::vector<EditorLine> lines = editor_lines(bytes);
  // The sysop's second and third values, with empty lines skipped as an editor's reader skips
  // them, and with them counted as pelmirad counts them.
  for (const bool skip_blank : {true, false}) {
    int value = 0;
    for (const EditorLine& l : lines) {
      if (starts_with(l.text, "#") || (skip_blank && is_blank(l.text))) continue;
      if (value == 1) {
        // Whatever follows the user name may be the password, written on the same line.
        const ValueSpan user = value_span(SettingKind::word, l.text);
        const std::size_t after = user.start + user.size;
        hide(l.line, l.column + after, l.column + l.text.size());
        hide_text(trimmed(l.text.substr(after)));
        hide_text(first_word(l.text.substr(after)));
      } else if (value == 2) {
        hide(l.line, l.column, l.column + l.text.size());
        hide_text(trimmed(l.text));
        hide_text(first_word(l.text));
        break;
      }
      ++value;
    }
  }
}

void SecretGuard::hide(int line, std::size_t from, std::size_t to) {
  if (from < to) stretches_.push_back({line, from, to});
}

void SecretGuard::hide_text(std::string_view secret) {
  if (secret.empty()) return;
  for (const std::string& known : secrets_) {
    if (known == secret) return;
  }
  secrets_.emplace_back(secret);
}

bool SecretGuard::hides(std::string_view text, int line, std::size_t column) const {
  if (text.empty()) return false;
  for (const Stretch& s : stretches_) {
    if (s.line == line && column < s.to && s.from < column + text.size()) return true;
  }
  for (const std::string& secret : secrets_) {
    if (text.find(secret) != std::string_view::npos) return true;
  }
  return false;
}

std::string SecretGuard::quote(std::string_view text, int line, std::size_t column) const {
  if (!hides(text, line, column)) return quoted(text);
  return "(line " + std::to_string(line) + ": " + std::to_string(text.size()) +
         " characters, not shown)";
}

std::string SecretGuard::redact(std::string_view text) const {
  std::string safe(text);
  for (const std::string& secret : secrets_) {
    for (std::size_t at = safe.find(secret); at != std::string::npos;
         at = safe.find(secret, at + 10)) {
      safe.replace(at, secret.size(), "(password)");
    }
  }
  return safe;
}
