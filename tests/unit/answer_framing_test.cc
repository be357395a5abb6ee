// The node's answers framed by its console's own bytes, whenever they came: the same bytes give
// the same framing wherever the lines went between them, as long as the node's own prompts tell.

#include "check/session/answer_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/session/recording.h"

namespace {

constexpr char kGreeting[] = "\xff\xfb\x03\xff\xfb\x01user:";
constexpr char kHeader[] = "AANODE:MB7NAA} ";
const std::string kList = std::string(kHeader) +
                          "MHeard List MB7NAA for Port 1\r\n"
                          "Callsign   Last heard     Pkts RX    via Digi ;) \r\n"
                          "---------  -----------    -------    ------------\r\n"
                          "G4ABC      00:00:01:00    3\r\n";
const std::string kSysopsText =
    "Welcome to the Anytown packet node!\r\nEnter ? for commands\r\n\r\n\r";

// A session as the node wrote it: what came before each of pelmirad's lines went.
struct Session {
  std::vector<std::string> before;  // before[0] came before the user name, and so on
  std::string after;                // what came after the last line
  bool closed = false;              // the node closed the connection after that

  // The recording with each line sent where `before` says, or, with `sent_at`, after that many
  // bytes of everything the node sent, whatever the answers were.
  Recording recorded(const std::vector<std::size_t>& sent_at = {}) const {
    static const LineKind kinds[] = {LineKind::user, LineKind::password, LineKind::heard_request,
                                     LineKind::users};
    Recording r;
    r.connect_error = 0;
    r.connected_ms = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      r.received += before[i];
      const std::size_t at = i < sent_at.size() ? sent_at[i] : r.received.size();
      r.lines.push_back({kinds[i], "", "", true, static_cast<long long>(i), at});
    }
    r.received += after;
    r.arrivals.emplace_back(r.received.size(), 0);
    if (closed) r.ended_ms = 0;
    return r;
  }
};

std::string text(const Recording& r, const Framed& f) {
  return std::string(framed_text(r, f));
}

TEST(AnswerFraming, TheConnectTextIsWhatComesBeforeTheReplyHeaderWheneverItCame) {
  // The node's line end after the password first, its connect text a moment later: after the
  // heard request had gone, or before, the connect text is the same.
  const std::string all = std::string(kGreeting) + "password:" + "\r\n" + kSysopsText + kList;
  const Session whole{{kGreeting, "password:", "\r\n" + kSysopsText}, kList};
  const Recording late = whole.recorded({9, 18, 20});
  const Recording early = whole.recorded();
  for (const Recording* r : {&late, &early}) {
    ASSERT_EQ(r->received, all);
    const AnswerFraming f = frame_answers(*r);
    EXPECT_EQ(text(*r, f.greeting), kGreeting);
    EXPECT_EQ(f.answers[0].took, Took::password_asked);
    EXPECT_EQ(f.answers[1].took, Took::logged_in);
    EXPECT_EQ(text(*r, f.connect_text), kSysopsText);
    EXPECT_EQ(f.answers[1].ending, Ending::whole);
    EXPECT_EQ(text(*r, f.answers[2]), kList);
    EXPECT_EQ(f.answers[2].took, Took::command);
    EXPECT_EQ(f.header, kHeader);
  }
}

TEST(AnswerFraming, AConnectTextMaySayWhatItLikes) {
  // Every word the check reads elsewhere, and a table ruled as the node rules its lists.
  const std::string texts[] = {
      "password:\r\nuser:\r\n\r",
      "No Free Sessions\r\nToo many attempts - Disconnected\r\n\r",
      "Sorry, Application BBS is not running\r\nInvalid Port\r\nOk\r\n\r",
      "Our repeaters\r\n---------  ------\r\nGB3AA      145.600\r\n\r",
      "See AANODE:MB7NAA} for help\r\n\r",
      "\r\n\r\n\r",
      "Too many attempts - Disconnected\r\nis what we say\r\n\r",
  };
  for (const std::string& connect : texts) {
    SCOPED_TRACE(connect);
    const Session s{{kGreeting, "password:", "\r\n"}, connect + kList};
    const Recording r = s.recorded();
    const AnswerFraming f = frame_answers(r);
    EXPECT_EQ(f.answers[1].took, Took::logged_in);
    EXPECT_EQ(text(r, f.connect_text), connect);
    EXPECT_EQ(text(r, f.answers[2]), kList);
  }
}

TEST(AnswerFraming, ALoginIsJudgedByWhatFollowsIt) {
  const struct {
    const char* name;
    Session session;
    std::vector<Took> took;
  } cases[] = {
      {"a wrong password, and pelmirad's heard request taken for another",
       {{kGreeting, "password:", "\r\npassword:"}, "\r\npassword:"},
       {Took::password_asked, Took::refused, Took::refused}},
      {"no such user",
       {{kGreeting, "user:", "user:"}, "user:"},
       {Took::login_again, Took::login_again, Took::login_again}},
      {"the fifth wrong password",
       {{kGreeting, "password:"}, "\r\nToo many attempts - Disconnected\r\n", true},
       {Took::password_asked, Took::ended}},
      {"the fifth unknown user",
       {{kGreeting, "user:"}, std::string("Too many attempts - Disconnected\r\n", 35)},
       {Took::login_again, Took::ended}},
      {"the node's default connect text is whole at once",
       {{kGreeting, "password:", "\r\nConnected to MB7NAA's Telnet Server\r\n\r\n"}, kList},
       {Took::password_asked, Took::logged_in, Took::command}},
      {"an application that is not running answers before pelmirad's heard request",
       {{kGreeting, "password:",
         "\r\n" + kSysopsText + kHeader +
             "Sorry, Application BBS is not running - Please try "
             "later\r\n"},
        kList},
       {Took::password_asked, Took::logged_in, Took::command}},
      {"a session in an application, whose answers have no header",
       {{kGreeting,
         "password:", "\r\n" + kSysopsText + "[BPQ-6.0.25.23-B1FHIM$]\r\nde MB7NAA>\r\n"},
        "Sorry, unknown command\r\nde MB7NAA>\r\n"},
       {Took::password_asked, Took::logged_in, Took::not_console}},
      {"the notices of an earlier session, wherever they come in the login",
       {{"*** Disconnected from Stream 1\r\n" + std::string(kGreeting),
         "password:", "Disconnected from Node - Telnet Session kept\r\n\r\n" + kSysopsText},
        kList},
       {Took::password_asked, Took::logged_in, Took::command}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Recording r = c.session.recorded();
    const AnswerFraming f = frame_answers(r);
    std::vector<Took> took;
    for (const Framed& answer : f.answers) took.push_back(answer.took);
    EXPECT_EQ(took, c.took);
  }
  const Recording sorry = cases[5].session.recorded();
  const AnswerFraming f = frame_answers(sorry);
  EXPECT_EQ(text(sorry, f.connect_text), kSysopsText);
  EXPECT_EQ(text(sorry, f.application),
            std::string(kHeader) + "Sorry, Application BBS is not running - Please try later\r\n");
}

TEST(AnswerFraming, TheNodesOwnBytesNeverDependOnWhereTheLinesWent) {
  // Any place of each line among the bytes that a node that is slow or fast, or a relay that cuts
  // its bytes, can give: a line goes before its answer comes.
  const Session s{{kGreeting, "password:", "\r\n" + kSysopsText}, kList};
  const Recording as_sent = s.recorded();
  const AnswerFraming expected = frame_answers(as_sent);
  for (std::size_t a = 0; a <= expected.answers[1].from; a += 3) {
    for (std::size_t b = a; b <= expected.answers[2].from; b += 5) {
      const Recording r = s.recorded({a, b, b});
      const AnswerFraming f = frame_answers(r);
      ASSERT_EQ(f.answers.size(), expected.answers.size());
      for (std::size_t i = 0; i < f.answers.size(); ++i) {
        EXPECT_EQ(f.answers[i].from, expected.answers[i].from) << a << " " << b << " line " << i;
        EXPECT_EQ(f.answers[i].to, expected.answers[i].to) << a << " " << b << " line " << i;
      }
    }
  }
}

TEST(AnswerFraming, WhatCameBeforeALineWentIsNoAnswerToIt) {
  // A line of the connect text that looks like the node's reply header came before the heard
  // request went.
  const std::string connect = "Ask\r\nAANODE:MB7NAA} is this node\r\n\r";
  const Session s{{kGreeting, "password:", "\r\n" + connect}, kList};
  const Recording r = s.recorded();
  const AnswerFraming f = frame_answers(r);
  EXPECT_EQ(text(r, f.connect_text), connect);
  EXPECT_EQ(text(r, f.answers[2]), kList);
}

TEST(AnswerFraming, TheAnswerToTheUserEntrysCommandAnswersNoLine) {
  // A USER entry's application field of NODE: the node answers it unasked a poll after the
  // connect text, after "mhv" went, and the answer to "mhv" comes after it.
  const std::string connect = "Connected to MB7NAA's Telnet Server\r\n\r\n";
  const std::string nodes = std::string(kHeader) + "Nodes\r\nBBS:MB7NAA-1        \r\n";
  const Session s{{kGreeting, "password:", "\r\n" + connect}, nodes + kList};
  const Recording r = s.recorded();
  const AnswerFraming f = frame_answers(r);
  EXPECT_EQ(text(r, f.connect_text), connect);
  EXPECT_EQ(text(r, f.unasked), nodes);
  EXPECT_EQ(f.unasked.ending, Ending::whole);
  EXPECT_EQ(text(r, f.answers[2]), kList);
  // Until the answer to "mhv" begins, it has not: the unasked answer is no answer to it, nor is
  // one whose first line is still coming.
  for (const std::string& so_far : {nodes, std::string(kHeader) + "Nod"}) {
    SCOPED_TRACE(so_far);
    const Session waiting{{kGreeting, "password:", "\r\n" + connect}, so_far};
    const Recording w = waiting.recorded();
    const AnswerFraming g = frame_answers(w);
    EXPECT_EQ(g.answers[2].length(), 0u);
    EXPECT_EQ(g.answers[2].ending, Ending::more);
  }
  // Where it came before "mhv" went, a poll after the connect text, it is the same unasked answer,
  // and only quiet ends the login's; one that reads as a heard list is the connect text's own.
  const Session early{{kGreeting, "password:", "\r\n" + connect + nodes}, kList};
  const Recording e = early.recorded();
  const AnswerFraming g = frame_answers(e);
  EXPECT_EQ(text(e, g.connect_text), connect);
  EXPECT_EQ(text(e, g.unasked), nodes);
  EXPECT_EQ(g.answers[1].ending, Ending::quiet);
  EXPECT_EQ(text(e, g.answers[2]), kList);
  const std::string copied = connect + kHeader + "MHeard List for Port 1\r\nG9FAKE\r\n";
  const Session fake{{kGreeting, "password:", "\r\n" + copied}, kList};
  const Recording c = fake.recorded();
  const AnswerFraming h = frame_answers(c);
  EXPECT_EQ(text(c, h.connect_text), copied);
  EXPECT_EQ(h.unasked.length(), 0u);
  EXPECT_EQ(text(c, h.answers[2]), kList);
}

TEST(AnswerFraming, ThePromptsOfTheSysopsOwnEndWhereTheNextLineWent) {
  const Session s{{"\xff\xfb\x03\xff\xfb\x01"
                   "Callsign:",
                   "Password :", "\r\n" + kSysopsText},
                  kList};
  const Recording r = s.recorded();
  const AnswerFraming f = frame_answers(r);
  EXPECT_FALSE(f.own_login_prompt);
  EXPECT_EQ(f.login_prompt, "Callsign:");
  EXPECT_EQ(f.greeting.ending, Ending::quiet);
  EXPECT_EQ(f.password_prompt, "Password :");
  EXPECT_EQ(f.answers[1].took, Took::logged_in);
  EXPECT_EQ(text(r, f.answers[2]), kList);
}

TEST(AnswerFraming, HowFarTheBytesTellAnAnswer) {
  const struct {
    const char* name;
    Session session;
    Ending ending;  // of the last answer
  } cases[] = {
      {"a part of the node's prompt", {{}, "\xff\xfb\x03\xff\xfb\x01us"}, Ending::more},
      {"the prompt", {{kGreeting}, "password:"}, Ending::whole},
      {"the password's line end cut after its CR", {{kGreeting, "password:"}, "\r"}, Ending::more},
      {"the sysop's connect text, no answer after it yet",
       {{kGreeting, "password:"}, "\r\n" + kSysopsText},
       Ending::quiet},
      {"a heard list, whose bytes cannot tell its end",
       {{kGreeting, "password:", "\r\n" + kSysopsText}, kList},
       Ending::quiet},
      {"a port the node has not",
       {{kGreeting, "password:", "\r\n" + kSysopsText}, std::string(kHeader) + "Invalid Port\r\n"},
       Ending::whole},
      {"a part of the reply header",
       {{kGreeting, "password:", "\r\n" + kSysopsText}, "AANODE:MB"},
       Ending::more},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Recording r = c.session.recorded();
    const AnswerFraming f = frame_answers(r);
    EXPECT_EQ(f.answer(static_cast<int>(f.answers.size()) - 1).ending, c.ending);
  }
}

}  // namespace
