# Read by CTest after the real-node tests are discovered (real_node_tests_TESTS lists them).
if(real_node_tests_TESTS)
  set_tests_properties(${real_node_tests_TESTS} PROPERTIES LABELS "real-node;slow")
endif()
