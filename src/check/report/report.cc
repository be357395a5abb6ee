/*
 * Weighs findings, counts errors and warnings, and prints each finding as a fact line with its
 * reason wrapped beneath. A finding goes through finding() and weigh() into found_, then straight
 * to tell() or into held_ until tell_held(); one from the model may first wait in models_ for
 * tell_models(). Errors add their places to caused_, which weigh() reads, so the order in which
 * findings arrive decides which of them become notes. The free functions split, wrap and escape
 * the text.
 */
#include "check/report/report.h"

#include <algorithm>
#include <climits>

void Report::line(std::string_view text) {
  std::fprintf(out_, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void Report::detail(std::string_view text) {
  if (verbose_) line(text);
}

Where together(const Where& first, const Where& second) {
  return {first.line != 0 ? first.line : second.line, first.places | second.places};
}

Weight Report::weigh(const Finding& f) const {
  const Weight table = weight_of(f.on_air);
  if ((f.where.places | f.because).follow_from(caused_)) return Weight::note;
  // An error lowered here is no cause to finding(), so later findings on its places keep their own
  // weight.
  if (f.basis == Basis::transcript && composed_ && table == Weight::error) return Weight::warning;
  return table;
}

void Report::finding(const Finding& f) {
  // A deferred finding is not yet weighed, counted or put in found_; tell_models() sends it
  // through here again.
  if (deferring_ && f.basis == Basis::model) {
    models_.push_back(f);
    return;
  }
  // Weighed as it is found, since a cause found before it may make it a note; told in its place.
  const Weight weight = weigh(f);
  switch (weight) {
    case Weight::note:
      break;
    case Weight::warning:
      ++warnings_;
      break;
    case Weight::error:
      ++errors_;
      // One cause, one error: what the same places do later follows from it.
      caused(f.where.places);
      break;
  }
  found_.push_back({f, weight});
  if (holding_) {
    held_.push_back({f, weight});
  } else {
    tell(f, weight);
  }
}

void Report::tell_models() {
  // Cleared before the loop: otherwise finding() would push onto models_ while it is being walked.
  deferring_ = false;
  for (const Finding& f : models_) {
    if (!f.where.places.within(answered_)) finding(f);
  }
  models_.clear();
}

void Report::hold() {
  holding_ = true;
}

void Report::tell_held() {
  holding_ = false;
  std::stable_sort(held_.begin(), held_.end(), [](const Weighed& a, const Weighed& b) {
    const int x = a.finding.where.line == 0 ? INT_MAX : a.finding.where.line;
    const int y = b.finding.where.line == 0 ? INT_MAX : b.finding.where.line;
    return x < y;
  });
  for (const Weighed& h : held_) tell(h.finding, h.weight);
  held_.clear();
}

void Report::tell(const Finding& f, Weight weight) {
  told(weight == Weight::error     ? "error"
       : weight == Weight::warning ? "warning"
                                   : "note",
       f.where, f.text);
}

void Report::told(std::string_view kind, const Where& where, std::string_view text) {
  std::string first = file_;
  if (where.line > 0) first += ":" + std::to_string(where.line);
  std::string said = std::string(kind) + ": ";
  if (!where.places.empty()) said += where.places.names() + ": ";
  const FactAndReason f = split_finding(text);
  std::fprintf(out_, "%s: %s%.*s\n", first.c_str(), said.c_str(), static_cast<int>(f.fact.size()),
               f.fact.data());
  if (!f.reason.empty()) std::fputs(wrapped(f.reason, "    ", kReasonColumns).c_str(), out_);
}

FactAndReason split_finding(std::string_view text) {
  bool quoted_text = false;
  int depth = 0;
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    const char c = text[at];
    // Inside quotes, a backslash escapes the byte after it, a quote or a backslash.
    if (quoted_text && c == '\\') {
      ++at;
      continue;
    }
    if (c == '"') quoted_text = !quoted_text;
    if (quoted_text) continue;
    if (c == '(') ++depth;
    // A stray ')' must not take the depth below zero, or no later ": " would split the text.
    if (c == ')' && depth > 0) --depth;
    // In "port (a: b): not a number" the first colon stands at depth 1 and is passed over; the
    // second gives "port (a: b)" and "not a number". A colon at the very start never splits, so
    // the fact is not left empty.
    if (depth == 0 && c == ':' && text[at + 1] == ' ' && at > 0) {
      return {text.substr(0, at), text.substr(at + 2)};
    }
  }
  return {text, {}};
}

std::string wrapped(std::string_view text, std::string_view indent, std::size_t columns) {
  std::string out;
  // The sizes are unsigned, so an indent as wide as the columns would wrap around; at least one
  // column is kept.
  const std::size_t room = columns > indent.size() ? columns - indent.size() : 1;
  while (!text.empty()) {
    std::size_t cut = text.size();
    if (cut > room) {
      // The last blank outside quotes that fits, or the first after a longer word.
      bool quoted_text = false;
      std::size_t last = std::string_view::npos;
      for (std::size_t at = 0; at < text.size(); ++at) {
        if (quoted_text && text[at] == '\\') {
          ++at;
          continue;
        }
        if (text[at] == '"') quoted_text = !quoted_text;
        if (text[at] != ' ' || quoted_text) continue;
        // With room 5, "ab cd efgh" has blanks at 2 and 5; the one at 5 still fits, since five
        // characters stand before it.
        if (at > room && last != std::string_view::npos) break;
        last = at;
        if (at > room) break;
      }
      // Without a blank outside quotes the rest goes out whole, however long.
      cut = last == std::string_view::npos ? text.size() : last;
    }
    out.append(indent).append(text.substr(0, cut)).append("\n");
    text.remove_prefix(cut);
    while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  }
  return out;
}

std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // A plain char may be signed; as unsigned, bytes from 0x80 up compare rightly and index kHex
    // within its range.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\' || c == '"') {
      // Escaped so that split_finding() and wrapped() do not take a quote inside a quoted value
      // for its end.
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  return "\"" + shown(text) + "\"";
}

std::string ms(long long value) {
  return std::to_string(value) + " ms";
}

std::string shown_value(bool may_show, std::string_view text) {
  return may_show ? quoted(text) : std::string(kMark);
}

std::string characters(std::size_t size) {
  return std::to_string(size) + (size == 1 ? " character" : " characters");
}
