# Runs at `cmake --install`: makes the installed program the handler of velled: links.
# A staged install (DESTDIR, packages) leaves that to the package's own triggers.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE velled_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(velled_uid STREQUAL "0")
  # A system-wide install: the entry is in the prefix; refresh the handler cache there.
  find_program(velled_udd update-desktop-database)
  if(velled_udd)
    execute_process(COMMAND ${velled_udd} -q "${CMAKE_INSTALL_PREFIX}/share/applications")
  endif()
else()
  execute_process(COMMAND "${VELLED_PACKAGING_DIR}/install-desktop-entry" "${CMAKE_INSTALL_PREFIX}/bin/velled"
                  RESULT_VARIABLE velled_result)
  if(NOT velled_result EQUAL 0)
    message(WARNING "The velled: link handler was not registered")
  endif()
endif()
