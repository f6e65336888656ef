# The Windows package: cpack -G ZIP in a cross-build directory gives
# striper-<version>-win64.zip with striper.exe, gra2svg.exe,
# striper-one.exe, README.md and LICENSE at its top, beside each other, as a
# user unpacks and runs them.
install(TARGETS striper gra2svg striper-one RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

foreach(target IN ITEMS striper_core striper gra2svg striper-one)
  target_compile_options(${target} PRIVATE "-ffile-prefix-map=${CMAKE_BINARY_DIR}=."
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME striper)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_FILE_NAME "striper-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
# Two ZIPs of one commit are the same bytes: the files are dated by the last
# commit (packaging/cpack_project.cmake.in), the programs hold no time of
# linking and no path of the build.
target_link_options(striper PRIVATE -Wl,--no-insert-timestamp)
target_link_options(gra2svg PRIVATE -Wl,--no-insert-timestamp)
target_link_options(striper-one PRIVATE -Wl,--no-insert-timestamp)
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_project.cmake.in
  ${CMAKE_BINARY_DIR}/packaging/cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/cpack_project.cmake)
include(CPack)
