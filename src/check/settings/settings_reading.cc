#include "check/settings/settings_reading.h"

#include <algorithm>
#include <utility>

#include "check/report/named_line.h"
#include "check/report/pelmirad_words.h"
#include "check/report/secret_guard.h"
#include "check/settings/password_places.h"
#include "check/settings/value_rules.h"
#include "system/memory_stream.h"
#include "text/ascii.h"

namespace {

// More of a file than this is never a settings file; the rest is not looked at.
constexpr std::size_t kMostBytes = 1 << 20;

// A piece as the check keeps it, read once: its body, its word, its ini shape, and which rules its
// word passes.
FilePiece kept_piece(const SettingsPiece& p) {
  FilePiece f;
  f.text = std::string(p.text);
  f.line = p.line;
  f.rest = p.rest;
  f.ends_line = p.ends_line;
  f.comment = p.value < 0;
  f.column = p.column;
  f.span = p.span;
  std::string_view body = f.text;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  f.body_size = body.size();
  f.word_span = value_span(SettingKind::word, f.text);
  if (!f.rest) {
    const NamedLine named = named_line(body);
    if (named.named) {
      f.ini.named = true;
      f.ini.setting = named.setting;
      f.ini.value = {static_cast<std::size_t>(named.value.data() - f.text.data()),
                     named.value.size()};
      f.ini.passes = !is_login(named.setting) && passes_rule(named.setting, named.value);
    }
    f.ini.section = is_section_line(body);
  }
  for (int s = 0; s < kSettingsValues; ++s) {
    if (passes_rule(setting_at(s), f.word())) f.fits |= static_cast<std::uint16_t>(1u << s);
  }
  f.no_password = cannot_be_the_password(f.word());
  return f;
}

class Pieces : public SettingsListener {
 public:
  explicit Pieces(SettingsRecord& r) : r_(r) {}
  void piece(const SettingsPiece& p) override {
    add(p);
    if (p.value >= 0) r_.rows[static_cast<std::size_t>(p.value)].piece = last();
  }
  void add(const SettingsPiece& p) { r_.pieces.push_back(kept_piece(p)); }
  int last() const { return static_cast<int>(r_.pieces.size()) - 1; }

 private:
  SettingsRecord& r_;
};

// A value written with '#' first is one word after it, as a password is.
std::string_view hash_word(const FilePiece& p) {
  const std::string_view after = part(p.body(), 1);
  const ValueSpan span = value_span(SettingKind::word, after);
  if (span.size == 0 || span.start != 0 || span.size != after.size()) return {};
  return after;
}

// What a value piece is to its sysop where it is not a value: the kind of line that moves the
// values.
Doubt no_value_kind(const SettingsRecord& r, std::size_t i) {
  const FilePiece& p = r.pieces[i];
  if (p.rest) return Doubt::cut_line;
  if (is_blank(p.text)) return Doubt::empty_line;
  if (starts_with(p.text, kByteOrderMark) && part(p.text, 3, 1) == "#") {
    return Doubt::marked_comment;
  }
  if (starts_with(trimmed(p.text), "#")) return Doubt::indented_comment;
  if (reads_as_comment(p.text)) return Doubt::comment_line;
  // The same value line again, as a paste writes it twice.
  if (i > 0 && !r.pieces[i - 1].comment && !r.pieces[i - 1].rest && p.ends_line &&
      r.pieces[i - 1].body() == p.body()) {
    return Doubt::doubled_line;
  }
  return Doubt::note_line;
}

// The sysop's reading: of the readings of the pieces into the ten settings, the one under which
// the values look most like what they stand for. Each value piece is taken for the next value, as
// pelmirad takes it, or for a line that is no value (an empty line, a comment written as another
// kind of file writes one, a note, the rest of a long line, the line above it again), or for two
// values; a '#' line for a
// value written with '#' first; a setting may have no line at all; and two values may stand each
// on the line meant for the other. Each way in which a reading differs from pelmirad's costs more
// than the gain of one value that looks like itself, so that a reading differs from pelmirad's
// only where that sets values back where they look like themselves.
class MeantReading {
 public:
  explicit MeantReading(SettingsRecord& r) : r_(r), n_(r.pieces.size()) {}

  void run() {
    best_.assign((n_ + 1) * kStates, Step{});
    best_[0].score = 0;
    for (std::size_t i = 0; i <= n_; ++i) {
      for (int k = 0; k <= kSettingsValues; ++k) {
        if (at(i, k).score != kUnreached) step(i, k);
      }
    }
    int end = 0;
    for (int k = 0; k <= kSettingsValues; ++k) {
      if (better(at(n_, k), at(n_, end))) end = k;
    }
    trace(end);
    swaps();
  }

 private:
  static constexpr int kStates = kSettingsValues + 1;
  static constexpr int kUnreached = -1000000;
  // A value that looks like its setting's gains 2 for each step of looks_like(); each way the
  // reading differs from pelmirad's costs what cost() says: a line that looks like no value at all
  // is readily taken for none, a word that may be one less readily, and a value left out or two
  // swapped least readily.
  static constexpr int kCost = 3;
  static int cost(Doubt doubt, const FilePiece* p) {
    switch (doubt) {
      case Doubt::empty_line:
      case Doubt::indented_comment:
      case Doubt::marked_comment:
      case Doubt::comment_line:
      case Doubt::cut_line:
      case Doubt::doubled_line:
        return 2;
      case Doubt::note_line:
        return p != nullptr && second_word(p->text).empty() && !ends_with(trimmed(p->text), ":")
                   ? 4
                   : 3;
      case Doubt::missing_value:
        return 4;
      case Doubt::hash_value:
      case Doubt::two_values:
      case Doubt::swapped:
        break;
    }
    return kCost;
  }

  // The best reading of the first pieces into the first settings, and its last step.
  struct Step {
    int score = kUnreached;
    int moves = 0;
    std::size_t from_piece = 0;
    int from_setting = 0;
    int value = -1;   // the piece (or second word) taken for setting from_setting, or -1
    int second = -1;  // and for the next, for two values on one line
    bool moved = false;
    Doubt doubt = Doubt::note_line;
  };

  Step& at(std::size_t i, int k) { return best_[i * kStates + static_cast<std::size_t>(k)]; }

  static bool better(const Step& a, const Step& b) {
    return a.score > b.score || (a.score == b.score && a.moves < b.moves);
  }

  static int strength(Setting setting, std::string_view word) {
    return 2 * looks_like(setting, word);
  }

  void offer(std::size_t i, int k, const Step& step) {
    if (better(step, at(i, k))) at(i, k) = step;
  }

  void step(std::size_t i, int k) {
    const Step here = at(i, k);
    const FilePiece* p_here = i < n_ ? &r_.pieces[i] : nullptr;
    const auto next = [&](int gain, bool moved, Doubt doubt, int value, int second) {
      Step s;
      s.score = here.score + gain - (moved ? cost(doubt, p_here) : 0);
      s.moves = here.moves + (moved ? 1 : 0);
      s.from_piece = i;
      s.from_setting = k;
      s.value = value;
      s.second = second;
      s.moved = moved;
      s.doubt = doubt;
      return s;
    };
    // A value left out: its setting has no line of its own.
    if (k < kSettingsValues) offer(i, k + 1, next(0, true, Doubt::missing_value, -1, -1));
    if (i == n_) return;
    const FilePiece& p = r_.pieces[i];
    const int piece = static_cast<int>(i);
    if (p.comment) {
      offer(i + 1, k, next(0, false, Doubt::note_line, -1, -1));
      const std::string_view word = hash_word(p);
      if (k < kSettingsValues && !word.empty()) {
        offer(i + 1, k + 1,
              next(strength(setting_at(k), word), true, Doubt::hash_value, piece, -1));
      }
      return;
    }
    // After the tenth value, pelmirad reads nothing more.
    if (k == kSettingsValues) {
      offer(i + 1, k, next(0, false, Doubt::note_line, -1, -1));
      return;
    }
    offer(i + 1, k + 1,
          next(strength(setting_at(k), p.word()), false, Doubt::note_line, piece, -1));
    // A user name the same as the call above it is the node's usual login, no line written twice.
    Doubt none = no_value_kind(r_, i);
    if (none == Doubt::doubled_line && setting_at(k) == Setting::USERNAME) none = Doubt::note_line;
    offer(i + 1, k, next(0, true, none, -1, -1));
    const std::string_view second = second_word(p.text);
    if (k + 1 < kSettingsValues && !second.empty() && !p.rest) {
      offer(i + 1, k + 2,
            next(strength(setting_at(k), p.word()) + strength(setting_at(k + 1), second), true,
                 Doubt::two_values, piece, kSecondWord - piece));
    }
  }

  // The settings' pieces and the moves, back from the best end.
  void trace(int k) {
    r_.meant.fill(-1);
    std::vector<Move> moves;
    std::size_t i = n_;
    while (i > 0 || k > 0) {
      const Step s = at(i, k);
      const int from = s.from_setting;
      if (s.value != -1) r_.meant[static_cast<std::size_t>(from)] = s.value;
      if (s.second != -1) r_.meant[static_cast<std::size_t>(from) + 1] = s.second;
      if (s.moved) {
        // A missing value stands before the piece that follows it; every other move at its piece.
        const int piece = static_cast<int>(s.from_piece);
        const Setting at_piece = setting_at(std::min(from, kSettingsValues - 1));
        moves.push_back(
            Move{s.doubt, piece, at_piece, setting_at(std::min(from + 1, kSettingsValues - 1))});
      }
      i = s.from_piece;
      k = from;
    }
    std::reverse(moves.begin(), moves.end());
    r_.moves = moves;
  }

  // The word a reading takes for a setting from `value`.
  std::string_view word_of(int value) const {
    if (value == -1) return {};
    if (value <= kSecondWord) {
      return second_word(r_.pieces[static_cast<std::size_t>(kSecondWord - value)].text);
    }
    const FilePiece& p = r_.pieces[static_cast<std::size_t>(value)];
    return p.comment ? hash_word(p) : p.word();
  }

  // Whether two settings' values may be taken for each other: a login only with a setting whose
  // value has a look of its own, which the login's word has, and the other's word none at all.
  bool may_swap(Setting a, Setting b) const {
    if (is_login(a) && is_login(b)) return false;
    if (!is_login(a) && !is_login(b)) return true;
    const Setting login = is_login(a) ? a : b, other = is_login(a) ? b : a;
    if (other == Setting::UI || other == Setting::DIGI) return false;
    const std::string_view at_other = word_of(r_.meant[index_of(other)]);
    for (int s = 0; s < kSettingsValues; ++s) {
      if (!is_login(setting_at(s)) && passes_rule(setting_at(s), at_other)) return false;
    }
    return looks_like(other, word_of(r_.meant[index_of(login)])) == 2;
  }

  // Two values each on the line meant for the other.
  void swaps() {
    for (int round = 0; round < 2; ++round) {
      int best_gain = kCost, best_a = -1, best_b = -1;
      // Next to each other, as an editor's cut and paste swaps two lines, and each then looks like
      // a value of the other's setting.
      for (int a = 0; a + 1 < kSettingsValues; ++a) {
        const int b = a + 1;
        const int va = r_.meant[static_cast<std::size_t>(a)];
        const int vb = r_.meant[static_cast<std::size_t>(b)];
        if (va == -1 || vb == -1 || !may_swap(setting_at(a), setting_at(b))) continue;
        const int a_as_b = strength(setting_at(b), word_of(va));
        const int b_as_a = strength(setting_at(a), word_of(vb));
        if (a_as_b == 0 || b_as_a == 0) continue;
        const int gain = a_as_b + b_as_a - strength(setting_at(a), word_of(va)) -
                         strength(setting_at(b), word_of(vb));
        if (gain > best_gain) {
          best_gain = gain;
          best_a = a;
          best_b = b;
        }
      }
      if (best_a < 0) return;
      std::size_t a = static_cast<std::size_t>(best_a), b = static_cast<std::size_t>(best_b);
      std::swap(r_.meant[a], r_.meant[b]);
      const int piece = std::min(r_.meant[a], r_.meant[b]);
      r_.moves.push_back(Move{Doubt::swapped, piece < 0 ? kSecondWord - piece : piece,
                              setting_at(best_a), setting_at(best_b)});
      std::sort(r_.moves.begin(), r_.moves.end(),
                [](const Move& x, const Move& y) { return x.piece < y.piece; });
    }
  }

  SettingsRecord& r_;
  std::size_t n_;
  std::vector<Step> best_;
};

void read_encoding(SettingsRecord& r) {
  r.bom = starts_with(r.bytes, kByteOrderMark);
  r.utf16 = starts_with(r.bytes, "\xff\xfe") || starts_with(r.bytes, "\xfe\xff");
  // Zero bytes in the lines pelmirad reads, and after them, where pelmirad never reads them.
  const std::size_t read_end = r.count < kSettingsValues ? r.bytes.size() : r.read_end;
  const auto split = r.bytes.begin() + static_cast<std::ptrdiff_t>(read_end);
  r.zeros = static_cast<std::size_t>(std::count(r.bytes.begin(), split, '\0'));
  r.zeros_unread = static_cast<std::size_t>(std::count(split, r.bytes.end(), '\0'));
  // A CR alone in a piece pelmirad reads, a comment's too: the setting it holds, or the next.
  const std::size_t read = r.count < kSettingsValues ? r.pieces.size() : r.read_by_pelmirad;
  for (std::size_t i = 0; i < read && i < r.pieces.size() && r.cr_alone < 0; ++i) {
    if (!contains(r.pieces[i].body(), "\r")) continue;
    r.cr_alone = static_cast<int>(
        std::count_if(r.rows.begin(), r.rows.begin() + r.count, [&](const ValueRow& row) {
          return row.piece >= 0 && static_cast<std::size_t>(row.piece) < i;
        }));
  }
}

}  // namespace

bool read_settings(std::FILE* file, SettingsRecord& r) {
  for (ValueRow& row : r.rows) row.piece = -1;
  char chunk[4096];
  for (std::size_t n;
       r.bytes.size() < kMostBytes && (n = std::fread(chunk, 1, sizeof chunk, file));)
    r.bytes.append(chunk, n);
  // pelmirad's own readcfg reads the bytes, its console into memory.
  std::FILE* memory = reading_stream(r.bytes);
  if (memory == nullptr) return false;
  Pieces pieces(r);
  bool printed = true;
  r.said = console_line(
      [&](Console& console) { r.readcfg_result = readcfg(memory, r.values, console, &pieces); },
      printed);
  if (!printed) {
    std::fclose(memory);
    return false;
  }
  r.count = static_cast<int>(std::count_if(r.pieces.begin(), r.pieces.end(),
                                           [](const FilePiece& p) { return !p.comment; }));
  r.read_by_pelmirad = r.pieces.size();
  // Where pelmirad's read ends, and the rest of a line it read only the start of.
  r.read_end = static_cast<std::size_t>(std::max(0L, std::ftell(memory)));
  if (!r.pieces.empty() && !r.pieces.back().ends_line) {
    r.read_end = std::min(r.bytes.find('\n', r.read_end), r.bytes.size() - 1) + 1;
  }
  // The rest of the file, which pelmirad never reads, taken the way the reader goes on.
  // pelmirad's reader read once more to where readcfg stopped, then on.
  std::rewind(memory);
  SettingsReader reader(memory);
  SettingsPiece p{};
  for (std::size_t i = 0; i < r.read_by_pelmirad && reader.next(p); ++i) {
  }
  while (reader.next(p)) pieces.add(p);
  std::fclose(memory);
  read_encoding(r);
  MeantReading(r).run();
  return true;
}
