# libFuzzer targets over the code that reads outside bytes. Each is declared once, beside its
# library:
#
#   zorva_fuzz_target(fuzz_codecs_gif fuzz/gif.cpp LIBS zorva_codecs
#                     SEEDS "tests/data/*.gif" SEED_SCRIPTS "libs/codecs/fuzz/seeds.py gif")
#
# In a clang build with -DZORVA_FUZZ=ON (see the root README) the target is the fuzzer, and
# scripts/fuzz builds and runs them all, each on a corpus seeded from its SEEDS (files under the
# repository, or of an installed package, matched recursively by the pattern, or every file of a
# folder) and what its
# SEED_SCRIPTS write (a Python script and its arguments; the folder to write into comes last).
# In a test build every harness is compiled by the normal compiler into one program,
# zorva_fuzz_harnesses (tests/fuzz_harnesses), which feeds each its seeds: a harness that stops
# compiling or crashes on a seed fails the tests.
#
#   UNITS       sources of the fuzz build only, compiled into the target (see zorva_own_units)
#   LIBS        what it links in both builds; CHECK_LIBS in the test build only (the library
#               whose sources UNITS compile)
#   INCLUDES    include folders of the fuzz build; FLAGS and LINK_FLAGS its compile and link flags
#   RUN_OPTIONS libFuzzer options of its runs; RUN_ENV variables of its runs (NAME=value)
#   DEPENDS     targets it needs at run time (the raw decoder's helper program)

option(ZORVA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
set(ZORVA_FUZZ_BUILD OFF)
if(ZORVA_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ZORVA_FUZZ_BUILD ON)
  # Coverage in every library a fuzzer reaches, and the same flags for a precompiled header as
  # for the units that take it.
  add_compile_options(-fsanitize=fuzzer-no-link)
  # LibRaw's pkg-config links with -fopenmp, whose default runtime for clang (libomp) is not
  # installed; the GCC runtime serves the same calls (the fuzzers and the raw helper).
  add_link_options(-fopenmp=libgomp)
endif()

function(zorva_fuzz_target name harness)
  cmake_parse_arguments(ARG "" ""
                        "UNITS;LIBS;CHECK_LIBS;INCLUDES;FLAGS;LINK_FLAGS;SEEDS;SEED_SCRIPTS;RUN_OPTIONS;RUN_ENV;DEPENDS"
                        ${ARGN})
  get_filename_component(harness "${harness}" ABSOLUTE)
  set(seeds "")
  foreach(seed IN LISTS ARG_SEEDS)
    set(path "${seed}")
    if(NOT IS_ABSOLUTE "${path}")  # an installed package's files are named whole
      set(path "${CMAKE_SOURCE_DIR}/${seed}")
    endif()
    if(IS_DIRECTORY "${path}")
      set(path "${path}/*")
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${path}")
    if(NOT found)  # a package's files not installed: the harnesses' test then names the target
      message(WARNING "${name}: no seed matches ${seed} (scripts/install-deps installs what the seeds need)")
    endif()
    list(APPEND seeds ${found})
  endforeach()
  list(SORT seeds)
  list(REMOVE_DUPLICATES seeds)
  set_property(GLOBAL APPEND PROPERTY ZORVA_FUZZ_TARGETS ${name})
  set_property(GLOBAL PROPERTY ZORVA_FUZZ_${name}_HARNESS "${harness}")
  set_property(GLOBAL PROPERTY ZORVA_FUZZ_${name}_LIBS ${ARG_LIBS} ${ARG_CHECK_LIBS})
  set_property(GLOBAL PROPERTY ZORVA_FUZZ_${name}_DEPENDS ${ARG_DEPENDS})
  set_property(GLOBAL PROPERTY ZORVA_FUZZ_${name}_SEEDS ${seeds})
  set_property(GLOBAL PROPERTY ZORVA_FUZZ_${name}_SCRIPTS ${ARG_SEED_SCRIPTS})
  set_property(GLOBAL PROPERTY ZORVA_FUZZ_${name}_OPTIONS ${ARG_RUN_OPTIONS})
  set_property(GLOBAL PROPERTY ZORVA_FUZZ_${name}_ENV ${ARG_RUN_ENV})
  if(NOT ZORVA_FUZZ_BUILD)
    return()
  endif()
  add_executable(${name} "${harness}" ${ARG_UNITS})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${ARG_FLAGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer ${ARG_FLAGS} ${ARG_LINK_FLAGS})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()

# The fuzz targets, their seeds and how they run, for scripts/fuzz and the harnesses' test
# program: fuzz_targets.txt in the build folder, a record per target of lines "target NAME",
# "binary PATH" (fuzz builds), "option -x=y", "env NAME=value", "seed FILE" and "script
# COMMAND", in the order declared. Called once every folder has been read.
function(zorva_fuzz_manifest)
  get_property(targets GLOBAL PROPERTY ZORVA_FUZZ_TARGETS)
  set(content "")
  set(all "")
  foreach(name IN LISTS targets)
    string(APPEND content "target ${name}\n")
    if(TARGET ${name})
      string(APPEND content "binary $<TARGET_FILE:${name}>\n")
      list(APPEND all ${name})
    endif()
    foreach(kind IN ITEMS OPTIONS:option ENV:env SEEDS:seed SCRIPTS:script)
      string(REPLACE ":" ";" pair "${kind}")
      list(GET pair 0 property)
      list(GET pair 1 word)
      get_property(values GLOBAL PROPERTY ZORVA_FUZZ_${name}_${property})
      foreach(value IN LISTS values)
        string(APPEND content "${word} ${value}\n")
      endforeach()
    endforeach()
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzz_targets.txt" CONTENT "${content}")
  if(all)
    add_custom_target(fuzz_targets DEPENDS ${all})
  endif()
endfunction()
