#pragma once

struct Recording;
struct SettingsRecord;
class NodeLink;
class Report;

// Runs pelmirad's own exchange with the node through the check's seam, which sends the calls line
// as Ctrl-Z, so that nothing goes on air, and reports each step from the recording as it grows:
// the connect, the login, the answer to "mhv", where pelmirad's one read ends, each line's verdict
// and the lines pelmirad sent. Then it probes what pelmirad does not ask: the unproto line, where
// pelmirad sent none, left at once, and the node's list of sessions. A node with no free session
// is tried once more, after the time a pelmirad cycle holding one takes. `kept`, where given,
// gets the recording of the last session. False, with errno set, where the check cannot run
// pelmirad's exchange at all.
bool check_node(const SettingsRecord& settings, Report& report, NodeLink& link,
                Recording* kept = nullptr);
