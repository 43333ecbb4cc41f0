# Build options and small helpers shared by every folder.

option(TRELM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TRELM_TSAN "Build with ThreadSanitizer (cannot be combined with TRELM_SANITIZE)" OFF)
option(TRELM_BENCH "Build the benchmarks" OFF)
option(TRELM_FUZZ "Build the fuzz targets (clang: libFuzzer, AddressSanitizer and UBSan)" OFF)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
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
# libraries' references to it stay open until a program loads them.
function(trelm_link_complete target)
  if(NOT TRELM_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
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

# trelm_gtest(<name> SOURCES ... LIBS ...): one GoogleTest program, its cases registered
# with ctest when the tests run (not at build time, which would run sanitized code twice).
function(trelm_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=Asia/Shanghai")
endfunction()

# Links a static archive whole into a shared library, so its exported classes survive.
function(trelm_link_whole target archive)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${archive}>")
endfunction()
