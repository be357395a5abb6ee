#pragma once

struct NodeDialogue;

// Asks for the heard list as pelmirad does and reports what pelmirad's one read makes of it: where
// the read ends, each line's verdict and the two lines pelmirad would send. True when the list
// has stations; an empty one is tried with the unproto line.
bool check_heard_list(NodeDialogue& d);
