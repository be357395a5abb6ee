#pragma once

struct SettingsRecord;
class Report;

// Waits until the node's port at TELNETIP:TELNETPORT takes a connection, trying once a second
// for at most `seconds`, and closes it again at once. Returns true when it did. For the unit, in
// front of pelmirad: a node that opens its port late after a boot then gets its first beacon
// within one cycle, where pelmirad itself would sleep its whole pause after a refused connect.
bool wait_for_node(const SettingsRecord& settings, int seconds, Report& report);
