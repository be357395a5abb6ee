# Read by CTest after the real-node tests are discovered (real_node_tests_TESTS lists them): the
# agreement table, pelmirad judging the check, has a label of its own, and a release's tests,
# whose gtest names end in the release (6_0_17_1), need the node that release's fixture builds.
foreach(test ${real_node_tests_TESTS})
  if(test MATCHES "^Agreement/")
    set_tests_properties(${test} PROPERTIES LABELS "agreement;slow")
  else()
    set_tests_properties(${test} PROPERTIES LABELS "real-node;slow")
  endif()
  if(test MATCHES "^Release/[^ ]*[/_]([0-9]+)_([0-9]+)_([0-9]+)_([0-9]+)( |$)")
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED
      "real_node_${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}")
  endif()
endforeach()
