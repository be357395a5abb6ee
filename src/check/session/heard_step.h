#pragma once

struct SettingsRecord;
struct AnswerFraming;
struct PelmiradRead;
struct Recording;
class Report;

// What the heard-list step of the session says.
struct HeardOutcome {
  bool console = false;  // the node answered "mhv" as its console does, with a list
  bool empty = false;    // the list lists no station
};

// The heard-list step: the node's answer to "mhv", where pelmirad's one read ends in the session,
// each line's verdict by pelmirad's own reader, as `read` holds it, and the lines beyond the read.
HeardOutcome report_heard(const Recording& r, const AnswerFraming& f, const PelmiradRead& read,
                          const SettingsRecord& c, Report& report);

// The lines pelmirad sent after its read, as it wrote them.
void report_sent(const Recording& r, const SettingsRecord& c, Report& report);
