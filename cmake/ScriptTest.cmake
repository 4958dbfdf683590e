# A test that a bash script runs, through script_test.sh: the script makes its temporary folders
# in the build tree, under test-work/<name>, and is stopped before the test's TIMEOUT (by the
# margin that script_test.sh keeps), so that it cleans up and says where it was rather than being
# killed without a word.
#   add_script_test(<name> <timeout in seconds> <script> [<argument>...])
function(add_script_test name timeout script)
  add_test(NAME ${name}
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/script_test.sh ${timeout}
      ${CMAKE_BINARY_DIR}/test-work/${name} ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
endfunction()
