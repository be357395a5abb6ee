// The real-node tests' entry point: the process moves into its private network before anything
// else, while it still has only one thread, and every test runs inside it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "private_network.h"

int main(int argc, char** argv) {
  std::string why;
  if (!test::enter_private_network(why)) {
    std::fprintf(stderr, "no private network, the real-node tests are skipped: %s\n", why.c_str());
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
