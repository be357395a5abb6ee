#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "check/session/answer_framing.h"
#include "check/session/recording.h"
#include "system/system.h"

class NodeLink;

// The most the check's connect waits for the node, and the most it waits for the answer to a
// line of its own.
inline constexpr int kConnectMs = 5000;
inline constexpr long long kAnswerMs = 10000;

// Told of each step of the session as it ends, so that the report grows as the session goes.
class SessionListener {
 public:
  virtual void connecting(std::uint32_t address, std::uint16_t port) = 0;
  virtual void connected(const Recording& r) = 0;
  // The answer to line `i` (-1: the greeting) is what pelmirad met, as its next line goes now;
  // the answer to a probe of the check's own is complete. `f` frames what has come.
  virtual void answered(const Recording& r, const AnswerFraming& f, int i) = 0;
  // pelmirad made its one read. True when the session is at the node's command prompt, so that
  // the check may ask for the node's sessions before pelmirad sends its beacon lines.
  virtual bool read(const Recording& r, const AnswerFraming& f) = 0;
  // The answer to pelmirad's heard request has begun as a heard list, in command mode: whether
  // the check's request for the node's sessions may go now, ahead of pelmirad's read. The node
  // answers a line only once it has written its answer to the one before, so the header of that
  // answer tells where the list ends, where nothing else could.
  virtual bool ask_ahead(const Recording&, const AnswerFraming&) { return false; }
  // The check ended the session, and the node its end, or not within 2 s.
  virtual void closed(const Recording&) {}

 protected:
  ~SessionListener() = default;
};

// The system pelmirad's own exchange runs on when the check runs it: the check lives in this seam.
// It records every byte each way with its time; it never lets a line reach the node while unproto
// mode may be on, so pelmirad's calls line goes as Ctrl-Z, and nothing goes on air; and it ends
// each of pelmirad's pauses once the node's answer is complete by the console's framing
// (console_framing.h), never later than pelmirad would, so that the one read takes what it takes
// after the whole pause. pelmirad's close leaves the connection open for the check's own probes.
// After the read, where the listener sees the node's prompt, it asks the node for its sessions,
// which costs pelmirad's exchange nothing, since pelmirad reads no more; where the listener agrees,
// it asks as soon as the heard list has begun, and pelmirad's read then takes nothing of that
// answer. A line of the check's own goes as soon as the next line follows it: the next answer's
// reply header ends it, and the listener is told of each answer, in the order of the lines, once
// it is complete.
class CheckSystem final : public SystemInterface {
 public:
  CheckSystem(NodeLink& link, SessionListener& listener);

  void pause(unsigned seconds) override;
  int open_socket() override;
  int connect(int fd, std::uint32_t address, std::uint16_t port) override;
  void set_nonblocking(int) override {}
  void send(int fd, std::string_view bytes) override;
  std::size_t receive(int fd, char* buffer, std::size_t capacity, int wait_ms) override;
  void close(int) override {}

  // The check's own line, its answer awaited until it is complete; at most 10 s. The listener is
  // told of it.
  void ask(LineKind kind, std::string_view line);
  // The check's own line, where another follows at once, whose answer's header ends this one's.
  void ask_ahead(LineKind kind, std::string_view line);
  // The requests for the node's sessions and links, once, each ahead of the next line.
  void ask_sessions_ahead();
  // pelmirad's exchange is told: the answers to the check's own lines follow, in their order,
  // once the last of them is complete, whenever their bytes came.
  void tell_probes();

  // Waits, at most 10 s from its line, for the answer to the last line to be complete; where that
  // line is pelmirad's calls line, which went as Ctrl-Z, the listener is told of the answer.
  void await_answer();
  // Ends the session in order: what the node sends until it closes its end too is recorded.
  void hang_up();

  const Recording& recording() const { return r_; }
  // The framing of everything received, made anew whenever a byte comes, a line goes or the
  // connection ends.
  const AnswerFraming& framing() const { return framing_; }

 private:
  long long elapsed();
  void take(long long wait_ms);
  // Waits until the answer to line `awaited` (-1: the greeting) is complete, or `until_ms`.
  void wait_until(int awaited, long long until_ms);
  int last_line() const { return static_cast<int>(r_.lines.size()) - 1; }
  int pelmirads_last_line() const;
  // Tells the listener of the answers to the check's own lines, in order, up to the first one
  // still incomplete; the answers up to line `through` count as complete.
  void tell_answers(int through = -1);
  void send_line(LineKind kind, std::string_view line, bool by_pelmirad);
  void reframe() { framing_ = frame_answers(r_); }

  NodeLink& link_;
  SessionListener& listener_;
  Recording r_;
  AnswerFraming framing_;
  long long start_ = 0;
  bool unproto_mode_ = false;  // the last line was an unproto line: the node may send frames
  std::vector<bool> told_;     // for each line of the check's own, whether its answer was told
  bool probes_told_ = false;   // pelmirad's exchange is told: the probes' answers may follow
};
