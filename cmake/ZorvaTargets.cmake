# One way for every library to join the build.
#
#   zorva_library(json DEPS fmt::fmt PRIVATE_DEPS simdjson)
#     builds target zorva_json from src/*.cpp with include/ as its public headers,
#     and, when tests/*.cpp exist, the test program zorva_json_tests under ctest.
#
#   A benchmark program bench/<name>.cpp, when it exists, becomes bench_<name>,
#   linked with the library (BENCH_DEPS adds more, e.g. a peer to compare with).
#   BENCHES names more programs of the library, bench/<bench>.cpp each becoming bench_<bench>.
#
#   PCH names heavy headers many of the library's units include: they are parsed once into a
#   precompiled header instead of once per unit (see zorva_precompile). LIGHT_PCH names the
#   headers of a smaller one for the library's units that don't include PCH's first header.
#   TEST_PCH does the same for the test program, whose precompiled header always holds
#   GoogleTest and the JSON library; its other units take a common one, holding the JSON
#   library only for the units that include it. PCH_FROM names a library compiled with the same flags
#   whose precompiled headers the units take instead (see zorva_precompile_from).
#
#   UNITY n compiles the library's sources n at a time, each batch one unit (see
#   zorva_group_sources); TEST_UNITY n does the same for its test program, and TEST_PCH_UNITY n
#   sets another batch size for the test units taking TEST_PCH's header (1: each alone, where
#   that header leaves no room under a unit's memory budget for a second source).
#
#   Two libraries can share one folder: SOURCE_DIRS builds a library from those folders of
#   src/ only, SKIP_SOURCE_DIRS leaves them out, and NO_TESTS leaves the tests/ folder to the
#   other. TESTS_RECURSE takes tests from the folders below tests/ too, but those named in
#   TESTS_SKIP (programs of their own).
#
#   A library's sources and headers include the public headers of the libraries it names in
#   DEPS and PRIVATE_DEPS only, its tests those of TEST_DEPS too (checked when configuring:
#   cmake/ZorvaLayers.cmake).

# Test programs (their units and precompiled headers) compile at GCC's level for debugging and
# without debug information: a failing check names its file and line itself; the line tables
# cost a test unit a few percent of its compile time and 30 to 40 MB of its memory. Libraries
# and programs keep the build type's optimisation and -g1, so the tests run the code that
# ships. -O0 saves nothing over -Og: emitting every inline function a test calls, a batch
# compiles no faster (the engine's 6 %, the UI's 12 % slower) in a little more memory, and
# the tests run longer where they run header code (the engine's 30 %, the UI's 45 %; the
# others as long or longer), so every test program keeps -Og.
include("${CMAKE_CURRENT_LIST_DIR}/ZorvaSuiteTests.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/ZorvaFuzz.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/ZorvaLayers.cmake")

# GCC reads a GoogleTest check under an unbraced `if` as a dangling `else`, although the
# check's own expansion keeps the `else` where it belongs.
set(ZORVA_TEST_COMPILE_OPTIONS "-Wno-dangling-else;$<$<CONFIG:RelWithDebInfo>:-Og;-g0>")

function(zorva_library name)
  cmake_parse_arguments(ARG "NO_TESTS;TESTS_RECURSE" "PREFIX;UNITY;TEST_UNITY;TEST_PCH_UNITY;PCH_FROM"
                        "DEPS;PRIVATE_DEPS;TEST_DEPS;BENCH_DEPS;BENCHES;PCH;LIGHT_PCH;TEST_PCH;SOURCE_DIRS;SKIP_SOURCE_DIRS;TESTS_SKIP" ${ARGN})
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX zorva)
  endif()
  set(target ${ARG_PREFIX}_${name})
  set(source_globs "")
  if(ARG_SOURCE_DIRS)
    foreach(dir IN LISTS ARG_SOURCE_DIRS)
      list(APPEND source_globs "${CMAKE_CURRENT_SOURCE_DIR}/src/${dir}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/${dir}/*.c")
    endforeach()
  else()
    set(source_globs "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${source_globs})
  foreach(dir IN LISTS ARG_SKIP_SOURCE_DIRS)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/src/${dir}/")
  endforeach()
  list(SORT sources)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                         PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    zorva_precompile(${target} ${ARG_PCH})
    if(ZORVA_PCH AND ARG_LIGHT_PCH)  # without PCH, every unit takes the light one
      zorva_light_precompile(${target} "${ARG_DEPS};${ARG_PRIVATE_DEPS}" ${ARG_LIGHT_PCH})
      zorva_defer_sources(${target})
    endif()
    if(ZORVA_PCH AND ARG_PCH_FROM)
      zorva_precompile_from(${target} ${ARG_PCH_FROM})
    endif()
    zorva_unity(${target} "${ARG_UNITY}")
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  set(tests "")
  if(ARG_TESTS_RECURSE)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    foreach(dir IN LISTS ARG_TESTS_SKIP)
      list(FILTER tests EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/tests/${dir}/")
    endforeach()
    list(SORT tests)
  elseif(NOT ARG_NO_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  endif()
  zorva_layers_register(${target} "${CMAKE_CURRENT_SOURCE_DIR}" SOURCE_DIRS ${ARG_SOURCE_DIRS}
                        SKIP_SOURCE_DIRS ${ARG_SKIP_SOURCE_DIRS} DEPS ${ARG_DEPS} ${ARG_PRIVATE_DEPS}
                        TEST_DEPS ${ARG_TEST_DEPS} TEST_SKIP ${ARG_TESTS_SKIP} TESTS ${tests})
  if(tests AND ZORVA_BUILD_TESTS)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # Helpers shared by the tests of several libraries live in tests/support.
    target_include_directories(${target}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/tests/support")
    # The folders a test reads from are compiled into one small generated unit, not into
    # every unit's flags: the test sources then compile the same in every clone, and the
    # compiler cache serves them.
    # The demo pictures a program keeps lie in one folder of the build for all programs, named
    # after the files of the libraries that paint them (tests/support/demo_pictures_kept.h).
    set(dirs_source "${CMAKE_CURRENT_BINARY_DIR}/${target}_test_dirs.cpp")
    set(painter "")
    foreach(lib IN ITEMS zorva_scenes zorva_raster zorva_color zorva_base zorva_engine)
      string(APPEND painter "$<TARGET_FILE:${lib}>\\n")
    endforeach()
    file(GENERATE OUTPUT "${dirs_source}" CONTENT
"extern const char zorva_test_source_dir[] = \"${CMAKE_SOURCE_DIR}\";
extern const char zorva_test_dir[] = \"${CMAKE_CURRENT_SOURCE_DIR}/tests\";
extern const char zorva_test_demo_pictures[] = \"${CMAKE_BINARY_DIR}/demo-pictures\";
extern const char zorva_test_demo_painter[] = \"${painter}\";
")
    target_sources(${target}_tests PRIVATE "${dirs_source}")
    zorva_precompile_tests(${target}_tests ${ARG_TEST_PCH})
    zorva_unity(${target}_tests "${ARG_TEST_UNITY}" ${ARG_TEST_PCH_UNITY})
    # Tests compile lighter than the libraries they test, which keep the build type's flags.
    target_compile_options(${target}_tests PRIVATE "${ZORVA_TEST_COMPILE_OPTIONS}")
    # No GPU device unless a test asks for one: an application frame would start making it on
    # a thread of its own in every test program.
    zorva_suite_tests(${target}_tests "${target}." ENVIRONMENT "ZORVA_NO_PREFS=1;ZORVA_GPU=0")
  endif()

  foreach(bench IN LISTS name ARG_BENCHES)
    set(bench_source "${CMAKE_SOURCE_DIR}/bench/${bench}.cpp")
    if(ZORVA_BUILD_BENCH AND EXISTS "${bench_source}")
      add_executable(bench_${bench} "${bench_source}")
      target_link_libraries(bench_${bench} PRIVATE ${target} ${ARG_BENCH_DEPS} benchmark::benchmark)
    endif()
  endforeach()
endfunction()

# Sources compiled into a target of their own beside their library (a fuzz target over a
# library's readers), each through a generated unit: the library's batches mark the sources
# of its folder as headers, which no other target of the folder would then compile.
#   zorva_own_units(units src/reader.cpp "${CMAKE_SOURCE_DIR}/libs/meta/src/xml.cpp")
function(zorva_own_units out)
  set(units "")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/own_units")
  foreach(source IN LISTS ARGN)
    get_filename_component(absolute "${source}" ABSOLUTE)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${absolute}")
    string(MAKE_C_IDENTIFIER "${relative}" name)
    file(RELATIVE_PATH from_unit "${dir}" "${absolute}")
    file(CONFIGURE OUTPUT "${dir}/${name}.cpp" CONTENT "#include \"${from_unit}\"\n")
    list(APPEND units "${dir}/${name}.cpp")
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# A precompiled header for the units of a target that include its first header themselves
# (zorva_precompile(zorva_ui [["zorva/ui/app/app.h"]] <nlohmann/json.hpp>)): a unit without it
# would pay for loading what it never asked for. Units are chosen when CMake runs, at the end
# of the target's folder (sources added after the call count); a unit that starts including
# the header compiles without the precompiled one until the next configure, the same code
# either way. The compiler cache serves units built on one under the sloppiness the compile
# launcher sets. A target with the property ZORVA_PCH_EVERY gives it to all its batched units,
# which then form one group of batches instead of two (for a target whose few units would
# otherwise make two small batches).
function(zorva_precompile target)
  if(ZORVA_PCH AND ARGN)
    set_property(TARGET ${target} PROPERTY ZORVA_PCH_HEADERS ${ARGN})
    zorva_defer_sources(${target})
  endif()
endfunction()

# The units of `target` that include `donor`'s first precompiled header take the donor's, the
# others the donor's light one: for a library compiled with its donor's flags (the program's
# own library over the UI's), whose units would otherwise parse those headers each.
function(zorva_precompile_from target donor)
  get_target_property(headers ${donor} ZORVA_PCH_HEADERS)
  if(NOT headers)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY ZORVA_PCH_HEADERS ${headers})
  set_property(TARGET ${target} PROPERTY ZORVA_PCH_REUSE ${donor})
  get_target_property(others ${donor} ZORVA_PCH_OTHERS)
  if(others)
    set_property(TARGET ${target} PROPERTY ZORVA_PCH_OTHERS ${others})
  endif()
  zorva_defer_sources(${target})
endfunction()

# Batches of `batch` sources compiled as one unit each: the headers they share are read, and
# the templates they share instantiated and compiled, once per batch instead of once per
# source (about 40% less compile time in batches of three or four, over half in batches of
# eight). Sources in a batch share one scope, so a target's helpers in anonymous namespaces
# need names of their own. Sources are batched in the order of their paths, across the
# target's folders, those taking the precompiled header apart from the others and sources
# with compile options of their own (the same ones) apart too; a source with other flags of
# its own stays alone. A second size, when given, is that of the batches taking the
# precompiled header.
function(zorva_unity target batch)
  if(ZORVA_UNITY AND batch GREATER 1)
    set_property(TARGET ${target} PROPERTY ZORVA_UNITY_BATCH ${batch})
    if(ARGN)
      set_property(TARGET ${target} PROPERTY ZORVA_UNITY_PCH_BATCH ${ARGN})
    endif()
    zorva_defer_sources(${target})
  endif()
endfunction()

function(zorva_defer_sources target)
  get_property(deferred TARGET ${target} PROPERTY ZORVA_SOURCES_DEFERRED)
  if(NOT deferred)
    set_property(TARGET ${target} PROPERTY ZORVA_SOURCES_DEFERRED ON)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zorva_apply_precompiled ${target})")
  endif()
endfunction()

# Whether a source may join a batch: a C++ file of the folder, without flags of its own but
# options, which `options` returns: sources with the same options batch together, the unit
# taking them.
function(zorva_batchable out options source)
  set(${out} OFF PARENT_SCOPE)
  set(${options} "" PARENT_SCOPE)
  if(NOT source MATCHES "\\.cpp$" OR NOT EXISTS "${source}")
    return()
  endif()
  string(FIND "${source}" "${CMAKE_CURRENT_SOURCE_DIR}/" at)
  if(NOT at EQUAL 0)
    return()
  endif()
  foreach(property IN ITEMS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                            SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY GENERATED)
    get_source_file_property(value "${source}" ${property})
    if(value)
      return()
    endif()
  endforeach()
  get_source_file_property(value "${source}" COMPILE_OPTIONS)
  if(value)
    set(${options} "${value}" PARENT_SCOPE)
  endif()
  set(${out} ON PARENT_SCOPE)
endfunction()

# Writes the batches of `sources` (one list: same target, same precompiled header or none, same
# `options`) as
# generated units that include them by relative path, so the compiler cache sees the same
# unit in every clone; the sources themselves are then compiled only through them. A batch
# holds up to `batch` sources and no more than ZORVA_UNITY_BATCH_BYTES of source text (a larger
# source stays alone): a unit's memory grows with the code it compiles. A target's property of
# that name sets its own limit.
function(zorva_group_sources target batch skip_pch test_dirs options sources)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches")
  get_target_property(limit ${target} ZORVA_UNITY_BATCH_BYTES)
  if(NOT limit)
    set(limit ${ZORVA_UNITY_BATCH_BYTES})
  endif()
  set(members "")
  set(bytes 0)
  foreach(source IN LISTS sources)
    file(SIZE "${source}" size)
    list(LENGTH members count)
    math(EXPR grown "${bytes} + ${size}")
    if(count EQUAL batch OR (count GREATER 0 AND grown GREATER limit))
      zorva_write_batch(${target} "${out_dir}" ${skip_pch} "${test_dirs}" "${options}" "${members}")
      set(members "")
      set(grown ${size})
    endif()
    list(APPEND members "${source}")
    set(bytes ${grown})
  endforeach()
  if(members)
    zorva_write_batch(${target} "${out_dir}" ${skip_pch} "${test_dirs}" "${options}" "${members}")
  endif()
endfunction()

function(zorva_write_batch target out_dir skip_pch test_dirs options members)
  list(LENGTH members count)
  if(count EQUAL 1)  # a batch of one compiles as itself
    if(skip_pch)
      zorva_without_pch(${target} "${members}" "${test_dirs}" "${members}")
    endif()
    return()
  endif()
  list(GET members 0 lead)
  file(RELATIVE_PATH name "${CMAKE_CURRENT_SOURCE_DIR}" "${lead}")
  string(REGEX REPLACE "\\.cpp$" "" name "${name}")
  string(REPLACE "/" "-" name "${name}")
  set(unit "${out_dir}/${name}-batch.cpp")
  set(content "")
  foreach(member IN LISTS members)
    file(RELATIVE_PATH relative "${out_dir}" "${member}")
    string(APPEND content "#include \"${relative}\"\n")
    set_property(SOURCE "${member}" PROPERTY HEADER_FILE_ONLY ON)
  endforeach()
  file(CONFIGURE OUTPUT "${unit}" CONTENT "${content}")
  set_property(TARGET ${target} APPEND PROPERTY ZORVA_BATCH_UNITS "${unit}")
  target_sources(${target} PRIVATE "${unit}")
  if(options)
    set_property(SOURCE "${unit}" PROPERTY COMPILE_OPTIONS "${options}")
  endif()
  if(skip_pch)
    set_property(SOURCE "${unit}" PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    zorva_without_pch(${target} "${unit}" "${test_dirs}" "${members}")
  endif()
endfunction()

# The precompiled header of a library's units that don't take its own: built by an object
# library of one empty unit, compiled as the library's units are (its dependencies, folders,
# options and position-independent code), so that the header is valid in them.
function(zorva_light_precompile target deps)
  set(light ${target}_light_pch)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${light}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// The light precompiled header's own unit.\n")
  add_library(${light} OBJECT "${source}")
  target_link_libraries(${light} PRIVATE ${deps})
  # Folders and options the library is given after this call come along too.
  target_include_directories(${light} PRIVATE "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  target_compile_options(${light} PRIVATE "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>")
  target_precompile_headers(${light} PRIVATE ${ARGN})
  set_property(TARGET ${target} PROPERTY ZORVA_PCH_OTHERS ${light})
endfunction()

# A test program's units see test_dirs.h (the folders tests read) and gtest_tables.h (GoogleTest's
# table macro without its second copy of each table) before their own includes: through its
# precompiled header, which holds GoogleTest and the JSON library too, or forced in. Headers
# named choose the units as zorva_precompile does; by default every unit takes it.
function(zorva_precompile_tests target)
  set_property(TARGET ${target} PROPERTY ZORVA_TEST_DIRS_HEADER ON)
  if(NOT ZORVA_PCH)
    target_compile_options(${target} PRIVATE -include test_dirs.h -include gtest_tables.h)
    return()
  endif()
  # Units that don't take the program's own header (by default all) take a common one:
  # parsing GoogleTest and gmock anew costs a unit seconds. It comes with and without the JSON
  # library: a unit that never uses it would still instantiate its parser (behind the `_json`
  # literal) at its end, about half a second.
  zorva_common_test_pch(common common_json)
  set_property(TARGET ${target} PROPERTY ZORVA_PCH_OTHERS ${common})
  set_property(TARGET ${target} PROPERTY ZORVA_PCH_OTHERS_JSON ${common_json})
  if(NOT ARGN)
    zorva_defer_sources(${target})
    return()
  endif()
  # The first header named chooses the units; the header holds GoogleTest's first, so that the
  # program's own (fixtures too) come after the folders' names and the table macro.
  list(GET ARGN 0 key)
  set_property(TARGET ${target} PROPERTY ZORVA_PCH_KEY "${key}")
  set(headers [["test_dirs.h"]] <gtest/gtest.h> <gmock/gmock.h> [["gtest_tables.h"]] <nlohmann/json.hpp> ${ARGN})
  # Test programs naming the same headers share one precompiled header (each is hundreds of
  # megabytes and seconds to build): the first program to name them builds it.
  string(SHA1 key "${headers}")
  get_property(donor GLOBAL PROPERTY ZORVA_TEST_PCH_${key})
  if(donor)
    set_property(TARGET ${target} PROPERTY ZORVA_PCH_REUSE ${donor})
  else()
    set_property(GLOBAL PROPERTY ZORVA_TEST_PCH_${key} ${target})
    set_property(TARGET ${target} PROPERTY ZORVA_PCH_DONOR ON)
  endif()
  zorva_precompile(${target} ${headers})
endfunction()

# The programs that build the common test precompiled headers, without and with the JSON
# library, compiled as test programs are; made by the first test program to need them.
function(zorva_common_test_pch out out_json)
  if(NOT TARGET zorva_test_pch)
    foreach(name IN ITEMS zorva_test_pch zorva_test_json_pch)
      set(source "${CMAKE_BINARY_DIR}/${name}.cpp")
      file(CONFIGURE OUTPUT "${source}" CONTENT "#include <gtest/gtest.h>\n")
      add_executable(${name} "${source}")
      target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
      target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
      target_compile_options(${name} PRIVATE "${ZORVA_TEST_COMPILE_OPTIONS}")
    endforeach()
    target_precompile_headers(zorva_test_pch PRIVATE [["test_dirs.h"]] <gtest/gtest.h> <gmock/gmock.h>
                              [["gtest_tables.h"]])
    target_precompile_headers(zorva_test_json_pch PRIVATE [["test_dirs.h"]] <gtest/gtest.h>
                              <gmock/gmock.h> [["gtest_tables.h"]] <nlohmann/json.hpp>)
  endif()
  set(${out} zorva_test_pch PARENT_SCOPE)
  set(${out_json} zorva_test_json_pch PARENT_SCOPE)
endfunction()

# What a unit of `target` that doesn't take its precompiled header sees first: the target's
# other precompiled header, built with this unit's flags (a test program's is the common one:
# test flags, position-independent executable), so it is valid here; or test_dirs.h alone.
# A unit whose `sources` include the JSON library takes the other header holding it, if any.
function(zorva_without_pch target unit test_dirs sources)
  get_target_property(others ${target} ZORVA_PCH_OTHERS)
  get_target_property(others_json ${target} ZORVA_PCH_OTHERS_JSON)
  if(others_json)
    foreach(source IN LISTS sources)
      zorva_includes(json "${source}" nlohmann/json.hpp)
      if(json)
        set(others ${others_json})
        break()
      endif()
    endforeach()
  endif()
  if(others)
    get_target_property(others_dir ${others} BINARY_DIR)
    set(header "${others_dir}/CMakeFiles/${others}.dir/cmake_pch.hxx")
    set_property(SOURCE "${unit}" APPEND PROPERTY COMPILE_OPTIONS -Winvalid-pch -include "${header}")
    # The compiler finds the header's precompiled form beside it by its own extension (GCC's
    # .gch, clang's .pch).
    set_property(SOURCE "${unit}" APPEND PROPERTY OBJECT_DEPENDS "${header}${CMAKE_PCH_EXTENSION}")
  elseif(test_dirs)
    set_property(SOURCE "${unit}" APPEND PROPERTY COMPILE_OPTIONS -include test_dirs.h -include gtest_tables.h)
  endif()
endfunction()

# Whether a source includes the header itself or through a header of its own folder, the
# library's public or private headers, its tests' or the tests' shared support (one level
# deep).
function(zorva_includes out source key)
  set(${out} OFF PARENT_SCOPE)
  # A unit generated at the end of configuring (file(GENERATE): the test programs' paths) is not
  # there yet on a fresh build folder; it includes nothing.
  if(NOT EXISTS "${source}")
    return()
  endif()
  file(STRINGS "${source}" lines REGEX "^#include [<\"]")
  get_filename_component(here "${source}" DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include [<\"]([^>\"]+)[>\"].*" "\\1" name "${line}")
    if(name STREQUAL key)
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    foreach(dir IN ITEMS "${here}" "${CMAKE_CURRENT_SOURCE_DIR}/include" "${CMAKE_SOURCE_DIR}/tests/support"
                         "${CMAKE_CURRENT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}/tests")
      if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
        file(STRINGS "${dir}/${name}" inner REGEX "^#include [<\"]${key}[>\"]" LIMIT_COUNT 1)
        if(inner)
          set(${out} ON PARENT_SCOPE)
          return()
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

function(zorva_apply_precompiled target)
  get_target_property(headers ${target} ZORVA_PCH_HEADERS)
  get_target_property(test_dirs ${target} ZORVA_TEST_DIRS_HEADER)
  get_target_property(batch ${target} ZORVA_UNITY_BATCH)
  get_target_property(others ${target} ZORVA_PCH_OTHERS)
  get_target_property(every ${target} ZORVA_PCH_EVERY)
  set(key "")
  set(dirs_per_unit OFF)
  set(others_only OFF)
  if(headers)
    get_target_property(key ${target} ZORVA_PCH_KEY)
    if(NOT key)
      list(GET headers 0 key)
    endif()
    string(REGEX REPLACE "^[<\"]|[>\"]$" "" key "${key}")
    # Without a precompiled header test_dirs.h is forced into every unit of the program.
    set(dirs_per_unit ${test_dirs})
  elseif(others)  # a program whose units all take the other precompiled headers
    set(others_only ON)
  endif()
  get_target_property(sources ${target} SOURCES)
  set(chosen OFF)
  set(groups "")
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    set(batchable OFF)
    set(options "")
    if(batch)
      zorva_batchable(batchable options "${source}")
    endif()
    set(hit OFF)
    if(key AND batchable AND every)
      set(hit ON)
    elseif(key AND source MATCHES "\\.cpp$" AND EXISTS "${source}")
      zorva_includes(hit "${source}" "${key}")
    endif()
    if(hit)
      set(chosen ON)
    elseif(key)
      set_property(SOURCE "${source}" PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    endif()
    if(batchable)
      # Across the target's folders (sources come sorted by path, a folder's together): a
      # library or test program laid out in many small folders still fills its batches.
      string(MD5 group "${target}:${hit}:${options}")
      if(NOT group IN_LIST groups)
        list(APPEND groups ${group})
        set(options_${group} "${options}")
        set(skip_${group} ON)
        if(hit)
          set(skip_${group} OFF)
        endif()
      endif()
      list(APPEND members_${group} "${source}")
    elseif(key AND NOT hit)
      string(FIND "${source}" "${CMAKE_BINARY_DIR}/" generated)
      if(NOT generated EQUAL 0)  # a generated unit (test folders' names) needs none of it
        zorva_without_pch(${target} "${source}" "${dirs_per_unit}" "${source}")
      endif()
    elseif(others_only AND source MATCHES "\\.cpp$")
      string(FIND "${source}" "${CMAKE_CURRENT_SOURCE_DIR}/" at)
      if(at EQUAL 0)  # not the generated units, which need none of it
        zorva_without_pch(${target} "${source}" OFF "${source}")
      endif()
    endif()
  endforeach()
  get_target_property(pch_batch ${target} ZORVA_UNITY_PCH_BATCH)
  foreach(group IN LISTS groups)
    set(size ${batch})
    if(pch_batch AND NOT skip_${group})
      set(size ${pch_batch})
    endif()
    zorva_group_sources(${target} ${size} ${skip_${group}} "${dirs_per_unit}" "${options_${group}}"
                        "${members_${group}}")
  endforeach()
  if(batch)  # batches of an earlier configure that are gone
    get_target_property(units ${target} ZORVA_BATCH_UNITS)
    file(GLOB written "${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/*-batch.cpp")
    foreach(unit IN LISTS written)
      if(NOT unit IN_LIST units)
        file(REMOVE "${unit}")
      endif()
    endforeach()
  endif()
  if(NOT key)
    return()
  endif()
  get_target_property(reuse ${target} ZORVA_PCH_REUSE)
  get_target_property(donor ${target} ZORVA_PCH_DONOR)
  if(reuse)
    if(chosen)
      target_precompile_headers(${target} REUSE_FROM ${reuse})
    endif()
  elseif(chosen OR donor)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()
