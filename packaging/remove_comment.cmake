# Run by cmake --install: on a stripped install, drop the .comment section
# (the compiler's name and version) from the installed programs.
# striper_objcopy and striper_programs are set by the install step before.
if(NOT CMAKE_INSTALL_DO_STRIP)
  return()
endif()
if(NOT striper_objcopy)
  message(WARNING "no objcopy: the .comment section stays in the programs")
  return()
endif()
foreach(program IN LISTS striper_programs)
  set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${program}")
  execute_process(COMMAND "${striper_objcopy}" --remove-section=.comment "${path}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy could not remove .comment from ${path}")
  endif()
endforeach()
