#include "check/report/secret_guard.h"

#include <algorithm>

#include "check/report/named_line.h"
#include "check/report/report.h"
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
  // The login where a line names it, as an ini file does.
  for (const EditorLine& l : lines) {
    const NamedLine named = named_line(l.text);
    if (!named.named || (named.setting != Setting::USERNAME && named.setting != Setting::PASSWD)) {
      continue;
    }
    hide(l.line, l.column, l.column + l.text.size());
    hide_text(named.value);
    hide_text(first_word(named.value));
  }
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

void SecretGuard::hide_text(std::string_view secret, bool anywhere) {
  if (secret.empty()) return;
  for (Secret& known : secrets_) {
    if (known.text != secret) continue;
    known.anywhere = known.anywhere || anywhere;
    return;
  }
  secrets_.push_back({std::string(secret), anywhere});
}

namespace {

bool is_call_character(char c) {
  return is_alnum(c) || c == '-';
}

// `secret` at `at` of `text` stands as a word of its own, not as a piece of a call.
bool stands_alone(std::string_view text, std::size_t at, std::size_t size) {
  return (at == 0 || !is_call_character(text[at - 1])) &&
         (at + size == text.size() || !is_call_character(text[at + size]));
}

// Text shorter than this is found inside calls and numbers by chance: where it only may be the
// password, it counts only where it stands as a word of its own.
constexpr std::size_t kShortestPiece = 4;

// The next place at or after `from` where `secret` stands in `text`, or npos.
std::size_t find_secret(std::string_view text, std::string_view secret, bool anywhere,
                        std::size_t from = 0) {
  for (std::size_t at = text.find(secret, from); at != std::string_view::npos;
       at = text.find(secret, at + 1)) {
    if (anywhere || secret.size() >= kShortestPiece || stands_alone(text, at, secret.size())) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool SecretGuard::hides(std::string_view text, int line, std::size_t column) const {
  if (text.empty()) return false;
  for (const Stretch& s : stretches_) {
    if (s.line == line && column < s.to && s.from < column + text.size()) return true;
  }
  for (const Secret& secret : secrets_) {
    if (find_secret(text, secret.text, secret.anywhere) != std::string_view::npos) return true;
  }
  return false;
}

std::string SecretGuard::quote(std::string_view text, int line, std::size_t column) const {
  if (!hides(text, line, column)) return quoted(text);
  return withheld_at(line, text.size());
}

namespace {

// How many bytes of `text` from `at` on stand together somewhere in `secret`.
std::size_t run_in_secret(std::string_view text, std::size_t at, std::string_view secret) {
  std::size_t longest = 0;
  for (std::size_t from = 0; from < secret.size(); ++from) {
    std::size_t n = 0;
    while (at + n < text.size() && from + n < secret.size() && text[at + n] == secret[from + n]) {
      ++n;
    }
    longest = std::max(longest, n);
  }
  return longest;
}

// `text` with every piece of `secret` of kShortestPiece bytes or more in it replaced: node text,
// the sysop's connect text above all, may hold any text, a part of the password too.
void replace_pieces(std::string& text, std::string_view secret) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = run_in_secret(text, at, secret);
    if (n < kShortestPiece || is_blank(std::string_view(text).substr(at, n))) {
      ++at;
      continue;
    }
    text.replace(at, n, "(password)");
    at += sizeof "(password)" - 1;
  }
}

}  // namespace

std::string SecretGuard::redact(std::string_view text) const {
  std::string safe(text);
  for (const Secret& secret : secrets_) {
    for (std::size_t at = find_secret(safe, secret.text, secret.anywhere); at != std::string::npos;
         at = find_secret(safe, secret.text, secret.anywhere, at + sizeof "(password)" - 1)) {
      safe.replace(at, secret.text.size(), "(password)");
    }
  }
  return safe;
}

std::string SecretGuard::without_pieces(std::string text) const {
  for (const Secret& secret : secrets_) {
    if (secret.anywhere) replace_pieces(text, secret.text);
  }
  return text;
}

// Node text is redacted and its pieces replaced both before it is written out and after: a
// control byte written out beside a piece too short to replace can make one, "\r\n-pw".
std::string SecretGuard::shown_node_line(std::string_view text) const {
  return without_pieces(shown(without_pieces(redact(text))));
}

std::string SecretGuard::shown_node_text(std::string_view text) const {
  constexpr std::size_t kShownBytes = 300;
  const std::string safe = without_pieces(redact(text));
  return without_pieces(quoted(part(safe, 0, kShownBytes)) +
                        (safe.size() > kShownBytes ? "..." : ""));
}
