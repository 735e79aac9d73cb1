# Each suite of a GoogleTest program is one ctest test, its cases run in one process
# (--gtest_filter=Suite.*). A process per case spent more CPU starting the large test programs
# than the cases of a small suite spent testing: two to three times the cases' own time.
# The suites are listed when ctest runs, so a suite added or renamed needs no configure.
#
#   zorva_suite_tests(zorva_json_tests "zorva_json." ENVIRONMENT "ZORVA_NO_PREFS=1")

set(ZORVA_SUITE_LISTER "${CMAKE_CURRENT_LIST_DIR}/ZorvaListSuites.cmake")

function(zorva_suite_tests target prefix)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"include(\"${ZORVA_SUITE_LISTER}\")
zorva_add_suites(\"$<TARGET_FILE:${target}>\" \"${prefix}\" \"${ARG_ENVIRONMENT}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
