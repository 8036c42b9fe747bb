# The fuzz targets' names, read from the tables of targets (one
# {"name", RunFunction} entry a line): the engine's in fuzz_targets.h, the
# game's in game_fuzz_targets.h. The fuzz build makes
# a fuzz_NAME program for each; run as a script (cmake -P), it prints them one
# a line, for ./fuzz.
set(VORN_FUZZ_TABLE ${CMAKE_CURRENT_LIST_DIR}/fuzz_targets.h ${CMAKE_CURRENT_LIST_DIR}/game_fuzz_targets.h)

function(vorn_fuzz_targets out)
  set(names)
  set(entries)
  foreach(file ${VORN_FUZZ_TABLE})
    file(READ ${file} source)
    string(REGEX MATCH "k[A-Za-z]*Targets\\[\\] = {[^;]*};" table "${source}")
    string(REGEX MATCHALL "{\"[a-z0-9_]+\"" found "${table}")
    list(APPEND entries ${found})
  endforeach()
  foreach(entry ${entries})
    string(REGEX REPLACE "^{\"([a-z0-9_]+)\"$" "\\1" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "no fuzz targets found in the target tables of ${VORN_FUZZ_TABLE}")
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  vorn_fuzz_targets(names)
  foreach(name ${names})
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${name})
  endforeach()
endif()
