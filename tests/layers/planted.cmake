# Configures planted trees of three libraries, a → b → c, each case changing some of their
# files, and checks that configuring fails naming each include of a library not named, and
# only then.
#   cmake -DZORVA_SOURCE=<repository> -DWORK=<scratch folder> -DGENERATOR=Ninja -P planted.cmake

set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(REMOVE_RECURSE "${WORK}")

# The plain tree: each library has a header and a source; a names b, b names c. Contents hold
# no semicolons (they travel in CMake lists); nothing is compiled.
set(base
  "CMakeLists.txt=cmake_minimum_required(VERSION 3.25)\nproject(planted LANGUAGES CXX)\ninclude(\"${ZORVA_SOURCE}/cmake/ZorvaTargets.cmake\")\nfile(GLOB libs LIST_DIRECTORIES true \"\${CMAKE_SOURCE_DIR}/libs/*\")\nforeach(lib IN LISTS libs)\n  add_subdirectory(\"\${lib}\")\nendforeach()\n"
  "libs/a/CMakeLists.txt=zorva_library(a DEPS zorva_b)\n"
  "libs/a/include/zorva/a/a.h=#pragma once\n#include \"zorva/b/b.h\"\n"
  "libs/a/src/a.cpp=#include \"zorva/a/a.h\"\n"
  "libs/b/CMakeLists.txt=zorva_library(b DEPS zorva_c)\n"
  "libs/b/include/zorva/b/b.h=#pragma once\n#include \"zorva/c/c.h\"\n"
  "libs/b/src/b.cpp=#include \"zorva/b/b.h\"\n"
  "libs/c/CMakeLists.txt=zorva_library(c)\n"
  "libs/c/include/zorva/c/c.h=#pragma once\n#include <vector>\n"
  "libs/c/src/c.cpp=#include \"zorva/c/c.h\"\n")

set(failures "")

# Writes the base tree with the case's files over it, configures, and compares: `expected` is
# "passes" or the lines the failure must name (each a regular expression; after a "!", one it
# must not name), separated by "|".
function(planted name expected)
  file(REMOVE_RECURSE "${tree}")
  foreach(entry IN LISTS base ARGN)
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR from "${at} + 1")
    string(SUBSTRING "${entry}" ${from} -1 content)
    file(WRITE "${tree}/${path}" "${content}")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${build}" -G "${GENERATOR}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problem "")
  if(expected STREQUAL "passes")
    if(NOT result EQUAL 0)
      set(problem "configuring failed:\n${err}")
    endif()
  else()
    if(result EQUAL 0)
      set(problem "configuring passed\n")
    endif()
    string(REPLACE "|" ";" lines "${expected}")
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${err}")
    foreach(line IN LISTS lines)
      if(line MATCHES "^!(.*)")
        if(flat MATCHES "${CMAKE_MATCH_1}")
          string(APPEND problem "the error names `${CMAKE_MATCH_1}`:\n${err}\n")
        endif()
      elseif(NOT flat MATCHES "${line}")
        string(APPEND problem "the error does not name `${line}`:\n${err}\n")
      endif()
    endforeach()
  endif()
  if(problem)
    set(failures "${failures}\n[${name}] ${problem}" PARENT_SCOPE)
  endif()
endfunction()

planted(declared passes)

# c's headers reach a through b, yet a does not name c.
planted(source_reaching_through "libs/a/src/a.cpp includes zorva/c/c.h of zorva_c, which zorva_a does not name"
  "libs/a/src/a.cpp=#include \"zorva/a/a.h\"\n  #  include \"zorva/c/c.h\"\n")
planted(public_header_in_brackets "libs/a/include/zorva/a/a.h includes zorva/c/c.h of zorva_c, which zorva_a does not name"
  "libs/a/include/zorva/a/a.h=#pragma once\n#include <zorva/c/c.h>\n")
planted(private_header "libs/a/src/inner/lookup.h includes zorva/c/c.h of zorva_c"
  "libs/a/src/inner/lookup.h=#pragma once\n#include \"zorva/c/c.h\"\n")
planted(named_privately passes
  "libs/a/CMakeLists.txt=zorva_library(a DEPS zorva_b PRIVATE_DEPS zorva_c)\n"
  "libs/a/src/a.cpp=#include \"zorva/c/c.h\"\n")
# Every such include is named, not only the first.
planted(all_named "libs/a/src/a.cpp includes zorva/c/c.h|libs/a/src/more.cpp includes zorva/c/c.h|!zorva/b/b.h"
  "libs/a/src/a.cpp=#include \"zorva/c/c.h\"\n"
  "libs/a/src/more.cpp=#include \"zorva/c/c.h\"\n")
# A library that names nothing reads no other's headers, nor those of its dependents.
planted(upwards "libs/c/src/c.cpp includes zorva/a/a.h of zorva_a, which zorva_c does not name"
  "libs/c/src/c.cpp=#include \"zorva/a/a.h\"\n")
# Headers of no library, and the library's own, are not checked.
planted(foreign_and_own passes
  "libs/a/src/a.cpp=#include \"zorva/a/a.h\"\n#include \"zorva/nowhere/x.h\"\n#include <fmt/format.h>\n#include \"inner/lookup.h\"\n")

# Tests read what the library names and TEST_DEPS.
planted(test_undeclared "libs/a/tests/a_test.cpp includes zorva/c/c.h of zorva_c, which zorva_a's tests does not name"
  "libs/a/tests/a_test.cpp=#include \"zorva/c/c.h\"\n")
planted(test_helper_undeclared "libs/a/tests/fixtures/made.h includes zorva/c/c.h of zorva_c"
  "libs/a/tests/a_test.cpp=#include \"zorva/b/b.h\"\n"
  "libs/a/tests/fixtures/made.h=#include \"zorva/c/c.h\"\n")
planted(test_declared passes
  "libs/a/CMakeLists.txt=zorva_library(a DEPS zorva_b TEST_DEPS zorva_c)\n"
  "libs/a/tests/a_test.cpp=#include \"zorva/c/c.h\"\n")
planted(test_deps_stay_in_tests "libs/a/src/a.cpp includes zorva/c/c.h of zorva_c, which zorva_a does not name"
  "libs/a/CMakeLists.txt=zorva_library(a DEPS zorva_b TEST_DEPS zorva_c)\n"
  "libs/a/src/a.cpp=#include \"zorva/c/c.h\"\n")

# Two libraries of one folder: k is built from src/kit (and owns include/zorva/s/kit), s from
# the rest; s names k, k names nothing.
set(shared
  "libs/s/CMakeLists.txt=zorva_library(k NO_TESTS SOURCE_DIRS kit)\nzorva_library(s SKIP_SOURCE_DIRS kit DEPS zorva_k)\n"
  "libs/s/include/zorva/s/kit/button.h=#pragma once\n"
  "libs/s/include/zorva/s/app/app.h=#pragma once\n#include \"zorva/s/kit/button.h\"\n"
  "libs/s/src/kit/button.cpp=#include \"zorva/s/kit/button.h\"\n"
  "libs/s/src/app/app.cpp=#include \"zorva/s/app/app.h\"\n")
planted(shared_folder passes ${shared})
planted(shared_folder_upwards "libs/s/src/kit/button.cpp includes zorva/s/app/app.h of zorva_s, which zorva_k does not name"
  ${shared} "libs/s/src/kit/button.cpp=#include \"zorva/s/app/app.h\"\n")
planted(shared_folder_header "libs/s/include/zorva/s/kit/button.h includes zorva/b/b.h of zorva_b, which zorva_k does not name"
  ${shared} "libs/s/include/zorva/s/kit/button.h=#include \"zorva/b/b.h\"\n")

# One header let through by name, the others of its library still refused.
planted(header_let_through "libs/c/src/c.cpp includes zorva/a/other.h of zorva_a|!includes zorva/a/a.h"
  "libs/c/CMakeLists.txt=zorva_library(c)\nset_property(TARGET zorva_c PROPERTY ZORVA_HEADERS_ALSO zorva/a/a.h)\n"
  "libs/a/include/zorva/a/other.h=#pragma once\n"
  "libs/c/src/c.cpp=#include \"zorva/a/a.h\"\n#include \"zorva/a/other.h\"\n")

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
