#pragma once

struct NodeDialogue;

// Connects to the node and logs in with pelmirad's user name and password, led by the node's
// prompts; true when the node's console takes commands.
bool log_in(NodeDialogue& d);
