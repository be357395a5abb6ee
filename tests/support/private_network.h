#pragma once

// A network of the test process's own: a fresh network namespace that holds only the loopback
// interface, so that what runs in it can reach nothing beyond this machine.

#include <string>

namespace test {

// Moves the calling process into a new network namespace (in a new user namespace of its own when
// it is not root) and brings up lo. Call it before any thread starts. False, with the reason in
// `why`, when the system refuses.
bool enter_private_network(std::string& why);

// True once enter_private_network has succeeded in this process and lo is still the only network
// interface the process can see. Nothing that could reach out starts unless it holds.
bool in_private_network();
// Why enter_private_network last failed, for a test that is skipped because of it.
const std::string& why_no_private_network();

}  // namespace test
