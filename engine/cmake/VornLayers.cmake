# The engine's layers each publish their own headers and no others.
#
#   vorn_layer_headers(<target> <header>...)
#
# makes a folder of the build tree for the target that holds a link to each of
# the headers, under the header's path from the project's root
# (engine/runtime/types.h, ...), and hands the target and what links it that
# folder as their include path. A source of a layer so finds the headers of
# its own layer and of the layers it links, and no other engine header: an
# include of a layer above it is not found. The folder is made afresh at
# every configure, so a header moved to another layer leaves no link behind.
function(vorn_layer_headers target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${folder})
  foreach(header IN LISTS ARGN)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
    if(NOT name MATCHES "^engine/")
      message(FATAL_ERROR "vorn_layer_headers(${target}): ${header} is not an engine header")
    endif()
    get_filename_component(parent ${folder}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${header} ${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${folder})
endfunction()
