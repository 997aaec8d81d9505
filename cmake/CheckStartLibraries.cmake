# cmake -DEXE=path -P CheckStartLibraries.cmake: fails when the executable
# names among its start-up libraries one that it opens on demand.
execute_process(COMMAND objdump -p "${EXE}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${EXE}")
endif()
foreach(lib libcurl libgspell libnotify libsecret)
  if(out MATCHES "NEEDED +${lib}[-.]")
    message(FATAL_ERROR "${EXE} loads ${lib} at start; it is meant to be opened on demand")
  endif()
endforeach()
