# SPDX-License-Identifier: MIT
# The browser build's toolchain: the Emscripten compiler of the system's emscripten package.
# Its optimiser runs on Node and needs the JavaScript modules the system keeps in
# /usr/share/nodejs (the wasm preset sets NODE_PATH to it).
find_program(SEGORA_EMCC emcc PATHS /usr/bin /usr/lib/emscripten NO_CACHE)
if(NOT SEGORA_EMCC)
  message(FATAL_ERROR "emcc not found: install the emscripten package")
endif()
get_filename_component(SEGORA_EMCC_REAL ${SEGORA_EMCC} REALPATH)
get_filename_component(SEGORA_EMSCRIPTEN_ROOT ${SEGORA_EMCC_REAL} DIRECTORY)
set(SEGORA_EMSCRIPTEN_TOOLCHAIN "")
foreach(root ${SEGORA_EMSCRIPTEN_ROOT} /usr/share/emscripten)
  if(EXISTS ${root}/cmake/Modules/Platform/Emscripten.cmake)
    set(SEGORA_EMSCRIPTEN_TOOLCHAIN ${root}/cmake/Modules/Platform/Emscripten.cmake)
    break()
  endif()
endforeach()
if(NOT SEGORA_EMSCRIPTEN_TOOLCHAIN)
  message(FATAL_ERROR "the emscripten package's CMake toolchain was not found")
endif()
include(${SEGORA_EMSCRIPTEN_TOOLCHAIN})
