# Build options and small helpers shared by every folder.

option(TRELM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TRELM_TSAN "Build with ThreadSanitizer (cannot be combined with TRELM_SANITIZE)" OFF)
option(TRELM_BENCH "Build the benchmarks" OFF)
option(TRELM_FUZZ "Build the fuzz targets (clang: libFuzzer, AddressSanitizer and UBSan)" OFF)

option(TRELM_WERROR "Treat compiler warnings as errors (the gcc build scripts turn it on)" OFF)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(TRELM_WERROR)
  add_compile_options(-Werror)
endif()

# lld links the large sanitized programs several times faster than the default linker.
option(TRELM_LLD "Link with lld where it is installed" ON)
if(TRELM_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TRELM_HAVE_LLD)
  if(TRELM_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
if(TRELM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TRELM_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Everything the targets reach is instrumented for coverage; only the targets get
  # libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TRELM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TRELM_TSAN)
  if(TRELM_SANITIZE OR TRELM_FUZZ)
    message(FATAL_ERROR "TRELM_TSAN cannot be combined with TRELM_SANITIZE or TRELM_FUZZ")
  endif()
  # -O1 keeps the races' stacks readable and the suites fast enough under the sanitizer.
  add_compile_options(-fsanitize=thread -O1 -g -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Our shared libraries resolve every symbol when they are linked, except in the fuzz
# build: clang links its sanitizer run-time statically into the programs only, so the
# libraries' references to it stay open until a program loads them. A library's calls
# of its own functions (its vtables above all) bind to its own at link time: the
# loader need not look thousands of names up at each start, and no other library's
# function of the same name takes their place.
function(trelm_link_complete target)
  if(NOT TRELM_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions)
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt,
# so new folders join the build without touching their parent.
function(trelm_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The switches that put mended faults back for the variation run (platform/win/PutBack.h)
# exist in the Debug builds that build the tests only, never in a build a person runs
# (scripts/demo and scripts/package build Release).
function(trelm_put_back_switches target)
  if(TRELM_TESTS AND CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_definitions(${target} PRIVATE TRELM_PUT_BACK_SWITCHES)
  endif()
endfunction()

option(TRELM_TEST_PER_CASE "Give every test case a process of its own (for ctest -R on one case)" OFF)

# trelm_gtest(<name> SOURCES ... LIBS ... [CASES_PER_PROCESS <n>] [PROPERTIES <name> <value>...]): one
# GoogleTest program.
function(trelm_gtest name)
  cmake_parse_arguments(T "" "CASES_PER_PROCESS" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} trelm_rule_guard GTest::gtest GTest::gmock GTest::gtest_main
    Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(register)
  if(T_CASES_PER_PROCESS)
    list(APPEND register CASES_PER_PROCESS ${T_CASES_PER_PROCESS})
  endif()
  if(T_PROPERTIES)
    list(APPEND register PROPERTIES ${T_PROPERTIES})
  endif()
  trelm_gtest_register(${name} ${register})
endfunction()

# trelm_gtest_register(<program> [CASES_PER_PROCESS <n>] [PROPERTIES <name> <value>...]): the
# program's cases become ctest tests, listed when the tests run (listing at build time would
# run sanitized code twice). A sanitized process of ours takes about a second of processor
# time to start and end, more than most cases take, so ctest runs the cases <n> (default 8) to
# a process; the end-to-end programs, whose cases each wait many seconds on simulated devices,
# give 1. TRELM_TEST_PER_CASE gives every case a process of its own.
set(TRELM_TEST_GROUPS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestGroups.cmake)
function(trelm_gtest_register program)
  cmake_parse_arguments(R "" "CASES_PER_PROCESS" "PROPERTIES" ${ARGN})
  set(per 8)
  if(R_CASES_PER_PROCESS)
    set(per ${R_CASES_PER_PROCESS})
  endif()
  if(TRELM_TEST_PER_CASE)
    set(per 1)
  endif()
  set(tests ${CMAKE_CURRENT_BINARY_DIR}/${program}_tests.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${program}_include.cmake)
  # The decoded pictures the programs keep go to the build tree, shared by every test of
  # it, not to the cache folder of the user who runs the tests.
  set(properties ENVIRONMENT TZ=Asia/Shanghai ENVIRONMENT_MODIFICATION
      XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/test-cache ${R_PROPERTIES})
  list(JOIN properties "]==] [==[" properties)
  file(GENERATE OUTPUT ${include} CONTENT
"set(program [==[$<TARGET_FILE:${program}>]==])
if(NOT EXISTS [==[${tests}]==] OR [==[$<TARGET_FILE:${program}>]==] IS_NEWER_THAN [==[${tests}]==] OR [==[${include}]==] IS_NEWER_THAN [==[${tests}]==])
  include([==[${TRELM_TEST_GROUPS_SCRIPT}]==])
  trelm_write_test_groups(\${program} [==[${tests}]==] ${program} ${per} [==[${CMAKE_CURRENT_BINARY_DIR}]==]
    [==[${properties}]==])
endif()
include([==[${tests}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# trelm_path_definitions(<target> <source> <NAME=value>...): definitions naming folders or
# files of the checkout or the build, given to the one source of <target> that reads them.
# They differ between clones; on the whole target they would keep the compiler cache from
# sharing its other objects between clones.
function(trelm_path_definitions target source)
  set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS ${ARGN})
endfunction()

# Links a static archive whole into a shared library, so its exported classes survive.
function(trelm_link_whole target archive)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${archive}>")
endfunction()
