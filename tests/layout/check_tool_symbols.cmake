# The tool holds none of the readable definitions and none of the entries
# that only tests call: they live in striper_definitions, which only the
# tests and the fuzz targets link. Run as
#   cmake -DNM=<nm> -DPROGRAM=<the tool> -P check_tool_symbols.cmake
# It prints every symbol of the program that names one of them, and fails
# when there is one.
set(test_only_names
  "byte_scan::bytewise::" "records_by_rules" "split_by_rules" "field_value_by_rules"
  "expand_by_rules" "text_rules::" "message_text" "InternalText" "internal_entry"
  "write_segment" "format_int")

if(NOT NM OR NOT PROGRAM)
  message(FATAL_ERROR "NM and PROGRAM must be set")
endif()
execute_process(COMMAND "${NM}" -C "${PROGRAM}"
  OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM} failed: ${errors}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(faults 0)
foreach(symbol IN LISTS symbols)
  foreach(name IN LISTS test_only_names)
    string(FIND "${symbol}" "${name}" at)
    if(NOT at EQUAL -1)
      message("${PROGRAM} holds ${name}: ${symbol}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} symbol(s) of definitions or test entries in ${PROGRAM}")
endif()
message("${PROGRAM} holds no definition and no test entry")
