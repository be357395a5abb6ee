#include "check/session/answer_framing.h"

#include <algorithm>

#include "beacon/reply_header.h"
#include "check/linbpq/node_answers.h"
#include "check/session/recording.h"
#include "text/ascii.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;
// A reply header is never longer: six bytes of alias, its colon, nine of call, "} ".
constexpr std::size_t kLongestHeader = 6 + 1 + 9 + 2;

// `text` so far could still grow into `whole`.
bool may_become(std::string_view text, std::string_view whole) {
  return text.size() < whole.size() && starts_with(whole, text);
}

// The answer as far as it goes, and how far the bytes tell it.
Framed framed(std::size_t from, std::size_t to, Ending ending, Took took) {
  Framed f;
  f.from = from;
  f.to = std::max(from, to);
  f.ending = ending;
  f.took = took;
  return f;
}

// Whether the words of an answer in command mode, its header first, show that it is whole.
Ending command_ending(LineKind kind, std::string_view text) {
  const std::string_view first = console_answer(text);
  // The first line is whole at its LF: a CR alone may have the rest of its line end behind it.
  if (text.find('\n', first.size() + reply_header_length(text)) == std::string_view::npos) {
    return Ending::more;
  }
  switch (kind) {
    case LineKind::heard_request:
      switch (classify_heard_answer(text)) {
        case HeardAnswer::invalid_port:
        case HeardAnswer::mheard_off:
        case HeardAnswer::no_port_number:
          return Ending::whole;
        default:
          return Ending::quiet;
      }
    case LineKind::unproto:
      return classify_unproto_answer(text) == UnprotoAnswer::other ? Ending::quiet : Ending::whole;
    case LineKind::calls:
    case LineKind::leave_unproto:
      return first == kOk ? Ending::whole : Ending::quiet;
    default:
      return Ending::quiet;
  }
}

// Walks what the node sent, answer by answer, as its console's state goes: the greeting, the user
// name, the password, then commands; or the end, or something that is not the console at all.
class Framer {
 public:
  explicit Framer(const Recording& r) : r_(r), all_(r.received) {}

  AnswerFraming run() {
    f_.login_prompt = std::string(kUserPrompt);
    f_.password_prompt = std::string(kPasswordPrompt);
    f_.greeting = greeting();
    at_ = f_.greeting.to;
    for (std::size_t i = 0; i < r_.lines.size(); ++i) {
      Framed answer = next(i);
      at_ = answer.to;
      f_.answers.push_back(answer);
    }
    return f_;
  }

 private:
  enum class State { user, password, commands, ended, foreign };

  std::string_view rest() const { return part(all_, at_); }

  // Where an answer whose bytes cannot tell its end stops: where line `next` went, or at the end
  // of what came.
  std::size_t until_line(std::size_t next) const {
    if (next >= r_.lines.size()) return all_.size();
    return std::max(at_, r_.lines[next].answer_from);
  }

  // The first reply header at or after `from` that can begin the answer to line `next`: none
  // before that line went, nor what came before it went, such as a line of the sysop's connect
  // text that looks like one. (A connect text ends on quiet, so all of it came before the next
  // line went.)
  std::size_t header_answering(std::size_t next, std::size_t from) const {
    if (next >= r_.lines.size()) return kNone;
    return find_reply_header(all_, std::max(from, r_.lines[next].answer_from));
  }

  // Skips the notices of an earlier session, whole lines wherever they come in the login; false
  // while one is still arriving.
  bool skip_notices(std::size_t& at) const {
    for (;;) {
      const std::string_view text = part(all_, at);
      if (text.empty()) return true;
      const std::size_t end = text.find('\n');
      if (!is_stale_notice(text)) {
        return !(end == kNone && (may_become(text, kStaleStream) || may_become(text, kStaleNode)));
      }
      if (end == kNone) return false;
      at += end + 1;
    }
  }

  // The node's end, from `at` in an answer that starts at `from`: no free session or too many
  // attempts, its line and the zero byte the node sends after the latter.
  Framed ended(std::size_t from, std::size_t at) {
    state_ = State::ended;
    const std::string_view text = part(all_, at);
    std::size_t end = text.find('\n');
    if (end == kNone) return framed(from, all_.size(), Ending::more, Took::ended);
    ++end;
    if (part(text, end, 1) == std::string_view("\0", 1)) ++end;
    return framed(from, at + end, Ending::whole, Took::ended);
  }

  Framed greeting() {
    std::size_t at = 0;
    if (!skip_notices(at)) return framed(0, all_.size(), Ending::more, Took::nothing_yet);
    const std::string_view text = part(all_, at);
    if (starts_with(text, kNoFreeSessions)) return ended(0, at);
    if (text.empty() || may_become(text, kNegotiation) || may_become(text, kNoFreeSessions)) {
      return framed(0, all_.size(), Ending::more, Took::nothing_yet);
    }
    if (!starts_with(text, kNegotiation)) {
      state_ = State::foreign;
      return framed(0, until_line(0), Ending::quiet, Took::not_console);
    }
    const std::size_t prompt = at + kNegotiation.size();
    const std::string_view after = part(all_, prompt);
    if (starts_with(after, kUserPrompt)) {
      return framed(0, prompt + kUserPrompt.size(), Ending::whole, Took::nothing_yet);
    }
    if (may_become(after, kUserPrompt))
      return framed(0, all_.size(), Ending::more, Took::nothing_yet);
    // The sysop's own login prompt: all the node sent before the user name went, or, where it
    // came only after that, before the password went.
    std::size_t end = until_line(0);
    if (end <= prompt && !r_.lines.empty()) end = until_line(1);
    f_.own_login_prompt = false;
    f_.login_prompt = without_stale_notices(part(all_, prompt, end - prompt));
    return framed(0, end, Ending::quiet, Took::nothing_yet);
  }

  Framed next(std::size_t i) {
    switch (state_) {
      case State::user:
        return user(i);
      case State::password:
        return password(i);
      case State::commands:
        return command(i);
      case State::ended:
        return framed(at_, until_line(i + 1), Ending::quiet, Took::ended);
      case State::foreign:
        break;
    }
    return framed(at_, until_line(i + 1), Ending::quiet, Took::not_console);
  }

  Framed user(std::size_t i) {
    std::size_t at = at_;
    if (!skip_notices(at)) return framed(at_, all_.size(), Ending::more, Took::nothing_yet);
    const std::string_view text = part(all_, at);
    if (starts_with(text, kTooManyAttempts)) return ended(at_, at);
    if (f_.own_password_prompt && starts_with(text, kPasswordPrompt)) {
      state_ = State::password;
      return framed(at_, at + kPasswordPrompt.size(), Ending::whole, Took::password_asked);
    }
    if (!f_.login_prompt.empty() && starts_with(text, f_.login_prompt)) {
      return framed(at_, at + f_.login_prompt.size(), Ending::whole, Took::login_again);
    }
    if (text.empty() || may_become(text, kPasswordPrompt) || may_become(text, f_.login_prompt) ||
        may_become(text, kTooManyAttempts)) {
      return framed(at_, all_.size(), Ending::more, Took::nothing_yet);
    }
    // The sysop's own password prompt.
    state_ = State::password;
    const std::size_t end = until_line(i + 1);
    f_.own_password_prompt = false;
    f_.password_prompt = without_stale_notices(part(all_, at, end - at));
    return framed(at_, end, Ending::quiet, Took::password_asked);
  }

  Framed password(std::size_t i) {
    std::size_t at = at_;
    if (!skip_notices(at)) return framed(at_, all_.size(), Ending::more, Took::nothing_yet);
    const std::string_view echo = part(all_, at);
    // The node echoes the line end of every password first, since it does not echo the password.
    if (echo.empty() || echo == "\r")
      return framed(at_, all_.size(), Ending::more, Took::nothing_yet);
    if (!starts_with(echo, "\r\n")) {
      state_ = State::foreign;
      return framed(at_, until_line(i + 1), Ending::quiet, Took::not_console);
    }
    at += 2;
    if (!skip_notices(at)) return framed(at_, all_.size(), Ending::more, Took::nothing_yet);
    const std::string_view text = part(all_, at);
    // The fifth refusal is the line end and the node's words, and then its end; the same words
    // with more after them are a connect text's.
    if (starts_with(text, kTooManyAttempts)) {
      const std::size_t line_end = text.find('\n');
      const std::string_view after = line_end == kNone ? "" : part(text, line_end + 1);
      if (line_end == kNone || (after.empty() && !r_.ended())) {
        return framed(at_, all_.size(), Ending::more, Took::nothing_yet);
      }
      if (after.empty()) return ended(at_, at);
    }
    // A refusal is the line end and the password prompt, and nothing else: what follows it is
    // the answer to the next line, a refusal or the end.
    if (starts_with(text, f_.password_prompt) &&
        refusal_follows(part(text, f_.password_prompt.size()))) {
      // Only the end, or quiet, tells that nothing else comes: a connect text may start with the
      // same words and go on after them.
      return framed(at_, at + f_.password_prompt.size(), r_.ended() ? Ending::whole : Ending::quiet,
                    Took::refused);
    }
    if (text.empty() || may_become(text, f_.password_prompt) ||
        may_become(text, kTooManyAttempts)) {
      return framed(at_, all_.size(), Ending::more, Took::nothing_yet);
    }
    state_ = State::commands;
    return logged_in(i, at);
  }

  // What may follow a refused password: nothing yet, or the answer to each next line taken as a
  // password, its line end and the password prompt again, or the fifth refusal's words and the
  // end.
  bool refusal_follows(std::string_view after) const {
    if (after.empty() || after == "\r" || after == "\r\n") return true;
    if (!starts_with(after, "\r\n")) return false;
    const std::string_view next = part(after, 2);
    // The fifth refusal's words end the session: with more after them they are a connect text.
    if (starts_with(next, kTooManyAttempts)) {
      const std::string_view rest = part(next, kTooManyAttempts.size());
      return rest.empty() || rest == "\r" || rest == "\r\n";
    }
    if (!f_.password_prompt.empty() && starts_with(next, f_.password_prompt)) {
      return refusal_follows(part(next, f_.password_prompt.size()));
    }
    return may_become(next, f_.password_prompt) || may_become(next, kTooManyAttempts);
  }

  // The answer to the password the node took: the connect text, up to the reply header that
  // begins the answer to the next command.
  Framed logged_in(std::size_t i, std::size_t at) {
    // The node's default words name its call. A connect text of the sysop's may start with the
    // same words and go on, however its bytes arrive, so only quiet ends it.
    const std::string_view text = part(all_, at);
    const std::size_t named = text.find(kDefaultConnectEnd);
    if (starts_with(text, kDefaultConnectStart) && named != kNone) {
      node_call_ =
          std::string(part(text, kDefaultConnectStart.size(), named - kDefaultConnectStart.size()));
    }
    // The node's answer to the application the USER entry names, where it is not running, comes
    // unasked, before any line is answered; so does its answer to a node command named there, and
    // its word that the session went into the application, where it runs.
    std::size_t end = find_reply_header(all_, at);
    const std::string_view sorry = part(all_, end);
    const bool application = end != kNone && starts_with(console_answer(sorry), kApplicationDown);
    // A heard list that answers the next line after all shows that the session went into no
    // application: words like the node's that said so were the connect text's own.
    const bool listed = list_answers(i + 1, at);
    const bool landed = !application && !listed && end != kNone && end < until_line(i + 1) &&
                        starts_with(console_answer(sorry), kConnectedToApplication);
    bool unasked = false;
    bool early = false;
    if (!application && !landed) {
      // Where the default words named the node's call, an answer under that call that came
      // before the next line went is the unasked one, unless it reads as a heard list, which no
      // line asked for yet: that is the connect text's own. Without those words, a line shaped
      // like a reply header is the sysop's text, whatever it says.
      early = end != kNone && end < until_line(i + 1) && !node_call_.empty() &&
              reply_header_call(sorry) == node_call_ && is_unasked(i + 1, end) &&
              !starts_with(console_answer(sorry), kConnectedToApplication);
      unasked = early;
      if (!unasked) {
        end = header_answering(i + 1, at);
        unasked = end != kNone && is_unasked(i + 1, end);
      }
    }
    Ending ending = Ending::whole;
    if (end == kNone) {
      // The sysop's own text, or the node's words and more of the sysop's, with no answer after
      // it yet.
      end = until_line(i + 1);
      ending = Ending::quiet;
    }
    f_.connect_text = framed(at, end, ending, Took::logged_in);
    if (application) {
      const std::size_t line_end = sorry.find('\n');
      const std::size_t from = end;
      end = line_end == kNone ? all_.size() : end + line_end + 1;
      // The node's words about an application stand alone after the connect text; the same words
      // in a connect text of the sysop's have more after them, so only quiet tells them apart.
      f_.application =
          framed(from, end, line_end == kNone ? Ending::more : Ending::quiet, Took::command);
      // The login's answer is over when the application's words are.
      ending = f_.application.ending;
    } else if (landed || (unasked && !listed &&
                          starts_with(console_answer(part(all_, end)), kConnectedToApplication))) {
      // The session went into the application the USER entry names: the node says so in its
      // header's words, and the application's own follow, without a header.
      const bool before = i + 1 < r_.lines.size() && r_.lines[i + 1].answer_from > end;
      f_.landed = framed(end, before ? r_.lines[i + 1].answer_from : all_.size(), Ending::whole,
                         Took::not_console);
      state_ = State::foreign;
      if (landed) ending = Ending::quiet;
    } else if (unasked) {
      // It ends at the next header, the answer to "mhv"; until that comes, that answer has not
      // begun.
      const std::size_t from = end;
      const std::size_t following =
          header_answering(i + 1, from + reply_header_length(part(all_, from)));
      end = following == kNone ? all_.size() : following;
      f_.unasked =
          framed(from, end, following == kNone ? Ending::more : Ending::whole, Took::command);
      // Before the next line went, only quiet tells that the node's answers are over.
      if (early) ending = Ending::quiet;
    }
    // What came unasked after it, before the next line went, is no answer to that line: an
    // application's greeting, where the session went into one.
    if (i + 1 < r_.lines.size()) end = std::max(end, r_.lines[i + 1].answer_from);
    return framed(at_, end, ending, Took::logged_in);
  }

  // Whether some answer after line `next` went, from `from` on, is a heard list.
  bool list_answers(std::size_t next, std::size_t from) const {
    for (std::size_t at = header_answering(next, from); at != kNone;
         at = find_reply_header(all_, at + 1)) {
      if (!is_unasked(next, at)) return true;
    }
    return false;
  }

  // Whether the answer whose header stands at `header` is the node's answer to the command a USER
  // entry's application field names, which it runs after the login as if typed, before or after
  // "mhv" went: its first line is no answer to "mhv". A first line still arriving tells nothing
  // yet, and is taken for that answer until it does.
  bool is_unasked(std::size_t next, std::size_t header) const {
    if (next >= r_.lines.size() || r_.lines[next].kind != LineKind::heard_request) return false;
    const std::string_view after = part(all_, header + reply_header_length(part(all_, header)));
    const std::size_t line_end = after.find_first_of("\r\n");
    return line_end == kNone || !answers_heard_request(part(after, 0, line_end));
  }

  Framed command(std::size_t i) {
    const std::string_view text = rest();
    const std::size_t header = reply_header_length(text);
    if (header == 0) {
      if (text.size() < kLongestHeader && text.find_first_of("\r\n") == kNone) {
        return framed(at_, all_.size(), Ending::more, Took::nothing_yet);
      }
      state_ = State::foreign;
      return framed(at_, until_line(i + 1), Ending::quiet, Took::not_console);
    }
    if (f_.header.empty()) f_.header = std::string(part(text, 0, header));
    const std::size_t next = header_answering(i + 1, at_ + header);
    if (next != kNone) return framed(at_, next, Ending::whole, Took::command);
    return framed(at_, all_.size(), command_ending(r_.lines[i].kind, text), Took::command);
  }

  const Recording& r_;
  std::string_view all_;
  std::size_t at_ = 0;
  State state_ = State::user;
  AnswerFraming f_;
  std::string node_call_;  // as the node's default connect text names it
};

}  // namespace

const Framed& AnswerFraming::answer(int i) const {
  return i < 0 ? greeting : answers[static_cast<std::size_t>(i)];
}

AnswerFraming frame_answers(const Recording& r) {
  return Framer(r).run();
}

std::string_view framed_text(const Recording& r, const Framed& framed) {
  return part(r.received, framed.from, framed.length());
}

std::size_t pelmirads_part(const Recording& r, const AnswerFraming& f) {
  for (std::size_t i = 0; i < r.lines.size() && i < f.answers.size(); ++i) {
    if (!r.lines[i].by_pelmirad && r.lines[i].kind != LineKind::calls) return f.answers[i].from;
  }
  return r.received.size();
}
