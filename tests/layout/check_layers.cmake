# The folders of src/ are layers: each may include only its own folder and
# the folders below it. Run as
#   cmake -DSOURCE_DIR=<src> -P check_layers.cmake
# It prints every include that goes upwards or leaves the known layers, and
# fails when there is one.
#
# Lowest first. sjis holds byte classes only and includes nothing at all;
# only platform may include the headers of the operating system.
set(layers sjis platform failure text state io records driver)
set(system_headers
  "unistd\\.h" "fcntl\\.h" "sys/" "linux/" "termios\\.h" "dirent\\.h" "poll\\.h"
  "spawn\\.h" "signal\\.h" "csignal" "iconv\\.h" "langinfo\\.h" "dlfcn\\.h"
  "windows\\.h" "winbase\\.h" "io\\.h" "conio\\.h" "direct\\.h" "process\\.h")
# Only platform chooses between systems: the build picks its sources, and
# no other layer asks which system it is built for.
set(system_macros "_WIN32" "_WIN64" "__MINGW32__" "__MINGW64__" "_MSC_VER" "__linux__"
  "__APPLE__" "__unix__" "__CYGWIN__")

# Only io moves through the work file: the read position, the block left
# behind and the placing of the current record are the record reader's
# (platform fills the buffers, state declares them).
set(reader_owners platform state io)
set(reader_parts "work_file\\.(pos|end|buffer|spare)|\\.spare\\.|(\\.|->)pos[ \t]*[-+]?=[^=]|lies_at\\(")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT sources)
set(faults 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  list(FIND layers "${folder}" level)
  if(level EQUAL -1)
    message("${source}: folder ${folder} is not one of the layers (${layers})")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  if(NOT folder STREQUAL "platform")
    file(STRINGS "${SOURCE_DIR}/${source}" conditions REGEX "^[ \t]*#[ \t]*(if|elif)")
    foreach(line IN LISTS conditions)
      foreach(macro IN LISTS system_macros)
        if(line MATCHES "(^|[^A-Za-z0-9_])${macro}($|[^A-Za-z0-9_])")
          message("${source}: only platform asks for the system, yet has: ${line}")
          math(EXPR faults "${faults} + 1")
        endif()
      endforeach()
    endforeach()
  endif()
  list(FIND reader_owners "${folder}" owner)
  if(owner EQUAL -1)
    file(STRINGS "${SOURCE_DIR}/${source}" uses REGEX "${reader_parts}")
    foreach(line IN LISTS uses)
      string(STRIP "${line}" line)
      message("${source}: only io moves through the work file, yet has: ${line}")
      math(EXPR faults "${faults} + 1")
    endforeach()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(folder STREQUAL "sjis")
      message("${source}: includes nothing, yet has: ${line}")
      math(EXPR faults "${faults} + 1")
      continue()
    endif()
    if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/")
      set(target "${CMAKE_MATCH_1}")
      list(FIND layers "${target}" target_level)
      if(target_level EQUAL -1)
        message("${source}: includes from ${target}, which is not a layer: ${line}")
        math(EXPR faults "${faults} + 1")
      elseif(target_level GREATER level)
        message("${source}: ${folder} includes ${target}, a layer above it: ${line}")
        math(EXPR faults "${faults} + 1")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*\"")
      message("${source}: includes a file without its folder: ${line}")
      math(EXPR faults "${faults} + 1")
    elseif(NOT folder STREQUAL "platform")
      foreach(header IN LISTS system_headers)
        if(line MATCHES "<${header}")
          message("${source}: only platform calls the system, yet has: ${line}")
          math(EXPR faults "${faults} + 1")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} line(s) break the layers")
endif()
list(LENGTH sources count)
message("layers kept by all ${count} files of ${SOURCE_DIR}")
