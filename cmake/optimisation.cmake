# An optimised build is optimised across files: the named steps of the core
# live in files of their own, and the per-line calls between them then cost
# nothing. -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF turns it off.
# Not for WebAssembly: Debian's emscripten ships no libraries for it; not with
# the sanitizers, whose reports should point at the code as written.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT ZIBROTAN_SANITIZE AND NOT EMSCRIPTEN
   AND NOT DEFINED CMAKE_INTERPROCEDURAL_OPTIMIZATION)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT zibrotan_ipo_supported OUTPUT zibrotan_ipo_output LANGUAGES CXX)
  if(zibrotan_ipo_supported)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
endif()
