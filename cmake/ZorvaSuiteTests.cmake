# Each suite of a GoogleTest program is one ctest test, its cases run in one process
# (--gtest_filter=Suite.*). A process per case spent more CPU starting the large test programs
# than the cases of a small suite spent testing: two to three times the cases' own time.
# The suites are listed when ctest runs, so a suite added or renamed needs no configure.
#
#   zorva_suite_tests(zorva_json_tests "zorva_json." ENVIRONMENT "ZORVA_NO_PREFS=1")

set(ZORVA_SUITE_LISTER "${CMAKE_CURRENT_LIST_DIR}/ZorvaListSuites.cmake")

function(zorva_suite_tests target prefix)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  if(NOT ZORVA_TEST_TIME_SCALE EQUAL 1)
    list(APPEND ARG_ENVIRONMENT "ZORVA_TEST_TIME_SCALE=${ZORVA_TEST_TIME_SCALE}")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"include(\"${ZORVA_SUITE_LISTER}\")
zorva_add_suites(\"$<TARGET_FILE:${target}>\" \"${prefix}\" \"${ARG_ENVIRONMENT}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# The time limits of the tests added so far in the calling folder with add_test, scaled by
# ZORVA_TEST_TIME_SCALE (see the top CMakeLists.txt): their TIMEOUT, and the scale in their
# environment for their own waits. Called last in each folder that adds tests so, after their
# properties are set (the suites of zorva_suite_tests get the scale themselves).
function(zorva_scale_test_times)
  if(ZORVA_TEST_TIME_SCALE EQUAL 1)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set_property(TEST "${test}" APPEND PROPERTY ENVIRONMENT "ZORVA_TEST_TIME_SCALE=${ZORVA_TEST_TIME_SCALE}")
    get_property(timeout TEST "${test}" PROPERTY TIMEOUT)
    if(timeout)
      math(EXPR timeout "${timeout} * ${ZORVA_TEST_TIME_SCALE}")
      set_property(TEST "${test}" PROPERTY TIMEOUT "${timeout}")
    endif()
  endforeach()
endfunction()

# ctest starts the tests it expects to take longest first, from the seconds of the earlier runs
# in the build folder (Testing/Temporary/CTestCostData.txt). A fresh build folder has none: the
# long program runs and suites would start in the order they were added, many of them late, and
# the run would end in a tail of them one after another with a core idle. Until the folder has
# timings of its own, the seconds each took on two cores stand in (`table`: a test's name and
# its seconds a line; scripts/test-seconds writes it from a run's output).
function(zorva_seed_test_seconds table)
  set(data "${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt")
  if(EXISTS "${data}")
    return()
  endif()
  file(STRINGS "${table}" lines REGEX "^[^#]")
  set(seeded "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) +([0-9.]+)$")
      # Counted as one earlier run: ctest averages it with the runs to come.
      string(APPEND seeded "${CMAKE_MATCH_1} 1 ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
  file(WRITE "${data}" "${seeded}---\n")
endfunction()

# A run of the program or of a window draws on several llvmpipe threads and paints the demo
# photos on two, so no more of them run at once than half of ctest's slots: each takes one of
# the "programs" that the resource file of scripts/ctest-resources offers. They used to take two
# slots each (PROCESSORS 2), but ctest starts a test needing two slots only when two are free
# together, which with short suites ending one at a time never happened until those ran out:
# every program run was left to the end of the run, two at a time, with a core often idle.
#
#   set_tests_properties(zorva_app.window PROPERTIES LABELS ui ${ZORVA_PROGRAM_RUN})
set(ZORVA_PROGRAM_RUN RESOURCE_GROUPS "programs:1")
