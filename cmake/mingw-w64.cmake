# Cross-build for 64-bit Windows with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix), tests run under Wine:
#
#   cmake -S . -B build-win --toolchain cmake/mingw-w64.cmake && cmake --build build-win -j2
#   ctest --test-dir build-win --output-on-failure
#
# The posix thread model is the one whose C++ run-time has std::thread and
# friends; the program is linked statically, so zibrotan.exe needs no DLL
# beside it (no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZIBROTAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZIBROTAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZIBROTAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZIBROTAN_MINGW_TRIPLE}-windres)
# The archiver that understands the compiler's link-time optimisation objects.
set(CMAKE_AR ${ZIBROTAN_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${ZIBROTAN_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

# Without the compiler CMake would only say that it cannot run one.
find_program(ZIBROTAN_MINGW_CXX ${CMAKE_CXX_COMPILER})
if(NOT ZIBROTAN_MINGW_CXX)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} not found: the Windows build needs it "
                      "(apt-get install g++-mingw-w64-x86-64-posix)")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ZIBROTAN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the built test programs through Wine. Debian's `wine` is a
# script that picks wine64 when the 32-bit loader is not installed.
find_program(ZIBROTAN_WINE wine)
if(ZIBROTAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZIBROTAN_WINE})
endif()
