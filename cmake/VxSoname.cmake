# vx_soname(VAR NAME LIBRARIES...): the SONAME of libNAME.so among the given
# library paths (a pkg-config *_LINK_LIBRARIES list), for code that opens the
# library itself with dlopen at first use.
function(vx_soname var name)
  foreach(lib ${ARGN})
    get_filename_component(_file "${lib}" NAME)
    if(_file MATCHES "^lib${name}\\.so")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${lib}" OUTPUT_VARIABLE _out ERROR_QUIET)
      if(_out MATCHES "SONAME +([^ \n]+)")
        set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "no SONAME of lib${name} among: ${ARGN}")
endfunction()
