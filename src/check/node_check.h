#pragma once

struct CheckedSettings;
class Report;

// Talks to the node as pelmirad does, the same lines in the same order, but led by the node's
// prompts with every wait bounded, and reports each step: the connect, the login, the answer to
// "mhv", where pelmirad's one read ends, each line's verdict and the two lines pelmirad would send.
// It also sends the unproto line and leaves unproto mode at once; it never sends the calls line,
// so nothing goes on air. A node with no free session is tried once more, after the time a
// pelmirad cycle holding one takes.
void check_node(const CheckedSettings& settings, Report& report);
