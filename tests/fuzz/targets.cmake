# The fuzz targets' names, read from the one table of targets in
# fuzz_targets.h (one {"name", RunFunction} entry a line). The fuzz build makes
# a fuzz_NAME program for each; run as a script (cmake -P), it prints them one
# a line, for ./fuzz.
set(VORN_FUZZ_TABLE ${CMAKE_CURRENT_LIST_DIR}/fuzz_targets.h)

function(vorn_fuzz_targets out)
  file(READ ${VORN_FUZZ_TABLE} source)
  string(REGEX MATCH "kTargets\\[\\] = {[^;]*};" table "${source}")
  string(REGEX MATCHALL "{\"[a-z0-9_]+\"" entries "${table}")
  set(names)
  foreach(entry ${entries})
    string(REGEX REPLACE "^{\"([a-z0-9_]+)\"$" "\\1" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "no fuzz targets found in the kTargets table of ${VORN_FUZZ_TABLE}")
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  vorn_fuzz_targets(names)
  foreach(name ${names})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${name})
  endforeach()
endif()
