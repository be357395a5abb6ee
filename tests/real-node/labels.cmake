# Read by CTest after the real-node tests are discovered (real_node_tests_TESTS lists them): the
# agreement table, pelmirad judging the check, has a label of its own.
foreach(test ${real_node_tests_TESTS})
  if(test MATCHES "^Agreement/")
    set_tests_properties(${test} PROPERTIES LABELS "agreement;slow")
  else()
    set_tests_properties(${test} PROPERTIES LABELS "real-node;slow")
  endif()
endforeach()
