# Run by ctest before the tests (see trelm_gtest_register in Trelm.cmake): lists the cases
# of one GoogleTest program and writes the ctest tests that run them, a few cases to a
# process. A group of one case is named after its case, as gtest_discover_tests names it;
# a larger group "<program>[<i>/<n>]", and ctest -V shows its cases in its command line.
#   trelm_write_test_groups(<program file> <tests file> <program name> <cases per process>
#                           <working folder> <property>...)

function(trelm_write_test_groups program out name per folder)
  set(properties ${ARGN})
  if(NOT EXISTS "${program}")
    file(WRITE "${out}" "add_test([==[${name}_NOT_BUILT]==] ${name}_NOT_BUILT)\n")
    return()
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${folder}" TIMEOUT 60
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} did not list its cases (${status}):\n${listing}${errors}")
  endif()

  # "Suite." lines, then "  Case" lines; either may end in "  # GetParam() = ...".
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(cases)
  set(suite)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "  #.*" "" line "${line}")
    if(line MATCHES "^([^ ].*\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      set(case "${suite}${CMAKE_MATCH_1}")
      if(NOT case MATCHES "(^|\\.|/)DISABLED_")
        list(APPEND cases "${case}")
      endif()
    endif()
  endforeach()

  list(LENGTH cases count)
  math(EXPR groups "(${count} + ${per} - 1) / ${per}")
  set(script "")
  set(index 0)
  while(index LESS groups)
    math(EXPR first "${index} * ${per}")
    math(EXPR number "${index} + 1")
    list(SUBLIST cases ${first} ${per} group)
    list(JOIN group ":" filter)
    if(per EQUAL 1)
      set(test "${group}")
    else()
      set(test "${name}[${number}/${groups}]")
    endif()
    string(APPEND script "add_test([==[${test}]==] [==[${program}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${folder}]==]")
    foreach(property IN LISTS properties)
      string(APPEND script " [==[${property}]==]")
    endforeach()
    string(APPEND script ")\n")
    math(EXPR index "${index} + 1")
  endwhile()
  file(WRITE "${out}" "${script}")
endfunction()
