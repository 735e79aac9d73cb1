# Read by ctest (see ZorvaSuiteTests.cmake): adds one test per suite of a built test program.
# A program that is missing or cannot list its tests becomes one failing test, never none.

function(zorva_add_suites program prefix environment)
  if(NOT EXISTS "${program}")
    add_test("${prefix}NotBuilt" "${program}")
    return()
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    add_test("${prefix}ListingFailed" "${program}" --gtest_list_tests)
    return()
  endif()
  # A type or value printed after '#' may hold list separators.
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start at the first column and end with a dot; case lines are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_")
        continue()
      endif()
      add_test("${prefix}${suite}" "${program}" "--gtest_filter=${suite}.*" --gtest_brief=1)
      if(environment)
        set_tests_properties("${prefix}${suite}" PROPERTIES ENVIRONMENT "${environment}")
      endif()
    endif()
  endforeach()
endfunction()
