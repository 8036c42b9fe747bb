# The engine's layers as the build lays them out: a source of a layer finds
# the headers of its own layer and of the layers below it, and no header of a
# layer above. Each case preprocesses one include with the include path a
# source of the layer compiles with, which the build writes into LAYERS (one
# file per layer, and one of the compiler's own folders, which it leaves
# out), so that a header published by the wrong layer, or a folder of the
# whole tree on a layer's path, shows here.
#
#   cmake -DCOMPILER=... -DLAYERS=... -P layers.cmake
cmake_minimum_required(VERSION 3.25)

# layer | headers it finds | headers of layers above, which it must not find
set(cases
  "vornformats|engine/runtime/packformat.h|engine/runtime/types.h,engine/runtime/classmemory.h"
  "vornlib_base|engine/runtime/classclock.h,engine/runtime/classstd.h|engine/runtime/application.h,engine/runtime/platform.h,engine/graphics/display.h,engine/blitters/blitters.h,engine/loaders/loaderbase.h"
  "vornlib_blitters|engine/blitters/blitters.h,engine/runtime/classmemory.h|engine/loaders/loaderbase.h,engine/graphics/surface.h"
  "vornlib_loaderbase|engine/loaders/loaderbase.h,engine/runtime/types.h|engine/graphics/surface.h,engine/blitters/blitters.h,engine/loaders/formatloader.h"
  "vornlib_graphics|engine/graphics/display.h,engine/loaders/loaderbase.h,engine/blitters/blitters.h|engine/loaders/formatloader.h,engine/runtime/application.h,engine/runtime/platform.h,engine/runtime/inputmanager.h"
  "vornlib_loaders|engine/loaders/formatloader.h,engine/graphics/surface.h|engine/runtime/application.h,engine/runtime/soundmanager.h"
  "vornlib_app|engine/runtime/application.h,engine/loaders/formatloader.h|")

# One include of header with the layer's flags; sets result and errors.
set(source ${LAYERS}/include.cpp)
macro(Preprocess header)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -E ${flags} ${source} -o ${LAYERS}/include.ii
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
endmacro()

file(STRINGS ${LAYERS}/implicit.includes implicit)
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 found)
  list(GET fields 2 hidden)
  string(REPLACE "," ";" found "${found}")
  string(REPLACE "," ";" hidden "${hidden}")
  file(STRINGS ${LAYERS}/${layer}.includes folders)
  list(REMOVE_ITEM folders ${implicit})
  set(flags)
  foreach(folder IN LISTS folders)
    list(APPEND flags -I${folder})
  endforeach()
  foreach(header IN LISTS found)
    Preprocess(${header})
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${layer} does not find ${header}:\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  foreach(header IN LISTS hidden)
    Preprocess(${header})
    if(result EQUAL 0)
      message(SEND_ERROR "${layer} finds ${header}, a header of a layer above it")
      math(EXPR failures "${failures} + 1")
    elseif(NOT errors MATCHES "${header}")
      message(SEND_ERROR "${layer} including ${header} failed for another reason:\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures EQUAL 0)
  message(STATUS "Every layer finds its own headers and those below it, and none above it")
endif()
