#include "check/report/secret_guard.h"

#include <algorithm>

#include "beacon/reply_header.h"
#include "check/linbpq/node_answers.h"
#include "check/report/report.h"
#include "text/ascii.h"

bool reads_as_comment(std::string_view line) {
  const std::string_view text = trimmed(line);
  return starts_with(text, "#") || starts_with(text, ";") || starts_with(text, "//");
}

void SecretGuard::hide(int line, std::size_t from, std::size_t to) {
  if (from < to) stretches_.push_back({line, from, to});
}

void SecretGuard::hide_text(std::string_view secret) {
  if (secret.empty()) return;
  if (std::find(secrets_.begin(), secrets_.end(), secret) == secrets_.end()) {
    secrets_.emplace_back(secret);
  }
}

namespace {

bool is_call_character(char c) {
  return is_alnum(c) || c == '-';
}

// The `size` bytes at `at` of `text` stand as a word of their own, not as a piece of a call.
bool stands_alone(std::string_view text, std::size_t at, std::size_t size) {
  return (at == 0 || !is_call_character(text[at - 1])) &&
         (at + size == text.size() || !is_call_character(text[at + size]));
}

// Text shorter than this is found inside calls and numbers by chance: it counts only where it
// stands as a word of its own.
constexpr std::size_t kShortestPiece = 4;

// The next place at or after `from` where `secret` stands in `text`, or npos.
std::size_t find_secret(std::string_view text, std::string_view secret, bool alone,
                        std::size_t from = 0) {
  for (std::size_t at = text.find(secret, from); at != std::string_view::npos;
       at = text.find(secret, at + 1)) {
    if ((!alone && secret.size() >= kShortestPiece) || stands_alone(text, at, secret.size())) {
      return at;
    }
  }
  return std::string_view::npos;
}

// The node's own words, which it sends to whoever connects: a password that is one of them is
// shown as the node sent it, since a mark there would tell it.
constexpr std::string_view kNodeWords[] = {
    kUserPrompt,
    kPasswordPrompt,
    kNoFreeSessions,
    kTooManyAttempts,
    kApplicationDown,
    kHeardHeader,
    kStaleStream,
    kStaleNode,
    kOk,
    kInvalidPort,
    kMheardOff,
    kNoPortNumber,
    kUnprotoMode,
    kInvalidCall,
    kNoDestination,
    kNotAx25,
    kInternodeOnly,
    kUplink,
    kDefaultConnectStart,
    kDefaultConnectEnd,
};

using Span = SecretGuard::Span;

// Where `text` holds the node's own words, its reply headers, and its call wherever it stands.
std::vector<Span> public_spans(std::string_view text) {
  std::vector<Span> spans;
  std::vector<std::string_view> calls;
  for (std::size_t at = find_reply_header(text); at != std::string_view::npos;
       at = find_reply_header(text, at + 1)) {
    const std::size_t length = reply_header_length(part(text, at));
    spans.push_back({at, at + length});
    calls.push_back(reply_header_call(part(text, at)));
  }
  for (const std::string_view words : kNodeWords) {
    for (std::size_t at = text.find(words); at != std::string_view::npos;
         at = text.find(words, at + 1)) {
      spans.push_back({at, at + words.size()});
    }
  }
  // The default connect text names the node's call: "Connected to CALL's Telnet Server".
  for (std::size_t at = text.find(kDefaultConnectStart); at != std::string_view::npos;
       at = text.find(kDefaultConnectStart, at + 1)) {
    const std::size_t end = text.find("'s Telnet Server", at);
    const std::size_t line_end = text.find_first_of("\r\n", at);
    if (end != std::string_view::npos && end < line_end) {
      calls.push_back(
          part(text, at + kDefaultConnectStart.size(), end - at - kDefaultConnectStart.size()));
    }
  }
  for (const std::string_view call : calls) {
    if (call.empty()) continue;
    for (std::size_t at = find_secret(text, call, true); at != std::string_view::npos;
         at = find_secret(text, call, true, at + 1)) {
      spans.push_back({at, at + call.size()});
    }
  }
  return spans;
}

}  // namespace

bool SecretGuard::hides(std::string_view text, int line, std::size_t column) const {
  if (text.empty()) return false;
  for (const Stretch& s : stretches_) {
    if (s.line == line && column < s.to && s.from < column + text.size()) return true;
  }
  for (const std::string& secret : secrets_) {
    if (find_secret(text, secret, false) != std::string_view::npos) return true;
  }
  return false;
}

std::vector<SecretGuard::Span> SecretGuard::secrets_in(std::string_view text) const {
  const std::vector<Span> open = public_spans(text);
  const auto is_public = [&](std::size_t at, std::size_t size) {
    return std::any_of(open.begin(), open.end(),
                       [&](const Span& s) { return s.from <= at && at + size <= s.to; });
  };
  std::vector<Span> marked;
  for (const std::string& secret : secrets_) {
    for (std::size_t at = find_secret(text, secret, false); at != std::string_view::npos;
         at = find_secret(text, secret, false, at + 1)) {
      if (!is_public(at, secret.size())) marked.push_back({at, at + secret.size()});
    }
  }
  std::sort(marked.begin(), marked.end(),
            [](const Span& a, const Span& b) { return a.from < b.from; });
  return marked;
}

bool SecretGuard::withholds(std::string_view node_text) const {
  return !secrets_in(node_text).empty();
}

std::string SecretGuard::without_secrets(std::string_view text) const {
  const std::vector<Span> marked = secrets_in(text);
  std::string safe;
  std::size_t at = 0;
  for (const Span& s : marked) {
    if (s.to <= at) continue;
    safe.append(text.substr(at, std::max(at, s.from) - at));
    safe += kMark;
    at = s.to;
  }
  safe.append(text.substr(std::min(at, text.size())));
  return safe;
}

std::string SecretGuard::shown_node_line(std::string_view text) const {
  return shown(without_secrets(text));
}

std::string SecretGuard::shown_node_text(std::string_view text) const {
  constexpr std::size_t kShownBytes = 300;
  // Withheld whole before the cut, so that the cut never leaves the start of a password.
  const std::string safe = without_secrets(text);
  std::size_t cut = std::min(safe.size(), kShownBytes);
  const std::size_t mark = safe.rfind(kMark, cut);
  if (mark != std::string::npos && mark < cut && mark + kMark.size() > cut) cut = mark;
  return quoted(std::string_view(safe).substr(0, cut)) + (safe.size() > cut ? "..." : "");
}
