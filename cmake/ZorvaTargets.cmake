# One way for every library to join the build.
#
#   zorva_library(json DEPS fmt::fmt PRIVATE_DEPS simdjson)
#     builds target zorva_json from src/*.cpp with include/ as its public headers,
#     and, when tests/*.cpp exist, the test program zorva_json_tests under ctest.
#
#   A benchmark program bench/<name>.cpp, when it exists, becomes bench_<name>,
#   linked with the library (BENCH_DEPS adds more, e.g. a peer to compare with).
#   BENCHES names more programs of the library, bench/<bench>.cpp each becoming bench_<bench>.

function(zorva_library name)
  cmake_parse_arguments(ARG "" "PREFIX" "DEPS;PRIVATE_DEPS;TEST_DEPS;BENCH_DEPS;BENCHES" ${ARGN})
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX zorva)
  endif()
  set(target ${ARG_PREFIX}_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                         PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(tests AND ZORVA_BUILD_TESTS)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Helpers shared by the tests of several libraries live in tests/support.
    target_include_directories(${target}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/tests/support")
    # The folders a test reads from are compiled into one small generated unit, not into
    # every unit's flags: the test sources then compile the same in every clone, and the
    # compiler cache serves them.
    set(dirs_source "${CMAKE_CURRENT_BINARY_DIR}/${target}_test_dirs.cpp")
    file(CONFIGURE OUTPUT "${dirs_source}" @ONLY CONTENT
"extern const char zorva_test_source_dir[] = \"@CMAKE_SOURCE_DIR@\";
extern const char zorva_test_dir[] = \"@CMAKE_CURRENT_SOURCE_DIR@/tests\";
")
    target_sources(${target}_tests PRIVATE "${dirs_source}")
    target_compile_options(${target}_tests PRIVATE -include test_dirs.h)
    # Tests compile lighter than the libraries they test, which keep the build type's flags.
    target_compile_options(${target}_tests PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")
    # Test names are the cases' own names, never a printed parameter (pointer bytes and
    # spaces would keep ctest from recording what each test costs).
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST TEST_PREFIX "${target}." NO_PRETTY_VALUES
                         PROPERTIES ENVIRONMENT "ZORVA_NO_PREFS=1")
  endif()

  foreach(bench IN LISTS name ARG_BENCHES)
    set(bench_source "${CMAKE_SOURCE_DIR}/bench/${bench}.cpp")
    if(ZORVA_BUILD_BENCH AND EXISTS "${bench_source}")
      add_executable(bench_${bench} "${bench_source}")
      target_link_libraries(bench_${bench} PRIVATE ${target} ${ARG_BENCH_DEPS} benchmark::benchmark)
    endif()
  endforeach()
endfunction()
