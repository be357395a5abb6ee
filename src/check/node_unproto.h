#pragma once

struct NodeDialogue;

// Sends pelmirad's unproto line and leaves unproto mode at once, so that nothing goes on air;
// true when the node took the line. Anything else is reported as what keeps the beacon off air.
bool try_unproto(NodeDialogue& d);

// Asks the node's list of sessions for the call this session has, which the beacon goes out
// under, and warns where MYCALL does not keep it out of the next beacon.
void check_session_call(NodeDialogue& d);
