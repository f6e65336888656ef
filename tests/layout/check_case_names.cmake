# A parameterised test prints its case in words: the parameter a test
# program lists behind a test's name is never a dump of its bytes (what
# GoogleTest prints for a type without a PrintTo) nor an address, both of
# which change from one build or run to the next. Run as
#   cmake -DPROGRAMS=<program;...> -P check_case_names.cmake
# to check what each program lists with --gtest_list_tests, or with
# -DLISTINGS=<file;...> to check listings kept in files. It prints every
# case that shows bytes, and fails when there is one.
set(listings)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${program}" --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests ended with ${status}")
  endif()
  list(APPEND listings "${program}")
  set("listing_${program}" "${listing}")
endforeach()
foreach(file IN LISTS LISTINGS)
  file(READ "${file}" listing)
  list(APPEND listings "${file}")
  set("listing_${file}" "${listing}")
endforeach()
if(NOT listings)
  message(FATAL_ERROR "neither PROGRAMS nor LISTINGS is set")
endif()

set(faults 0)
foreach(source IN LISTS listings)
  string(REPLACE ";" "," listing "${listing_${source}}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[^ ]")
      string(REGEX REPLACE "\\..*" "" suite "${line}")
    elseif(line MATCHES "(GetParam\\(\\)|TypeParam) = (.*)$")
      set(value "${CMAKE_MATCH_2}")
      if(value MATCHES "[0-9]+-byte object <" OR value MATCHES "0x[0-9A-Fa-f]+")
        string(REGEX REPLACE "^ +| *#.*$" "" test "${line}")
        message("${source}: ${suite}.${test} prints its parameter as bytes; "
                "give its type a PrintTo that prints the case's name")
        math(EXPR faults "${faults} + 1")
      endif()
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} cases print as bytes")
endif()
