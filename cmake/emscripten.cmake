# Work-arounds for Debian's emscripten, so that `emcmake cmake` needs nothing
# set beforehand.
if(NOT EMSCRIPTEN)
  return()
endif()
# Its em++ finds the JavaScript tools it runs (acorn) only through NODE_PATH.
if(NOT DEFINED ENV{NODE_PATH} AND EXISTS /usr/share/nodejs)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
# Its toolchain runs programs under Node with a flag current Node rejects.
set(zibrotan_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
list(REMOVE_ITEM zibrotan_emulator --experimental-wasm-threads)
set(CMAKE_CROSSCOMPILING_EMULATOR ${zibrotan_emulator})
