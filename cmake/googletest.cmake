# GoogleTest, which only the tests need: the program builds without it.
# Sets ZIBROTAN_HAVE_GTEST.
#
# A native build uses the installed libraries. A cross build (Windows) and a
# WebAssembly build compile it from the sources Debian ships, since
# find_package would find the libraries built for the host.
set(ZIBROTAN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, compiled with the project when cross-building")
set(ZIBROTAN_HAVE_GTEST OFF)
if(CMAKE_CROSSCOMPILING OR EMSCRIPTEN)
  if(EXISTS ${ZIBROTAN_GTEST_SOURCE_DIR}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    if(EMSCRIPTEN)
      set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)  # no threads in the page's WebAssembly
    endif()
    # GoogleTest's own CMake predates the optimisation-across-files switch
    # and would only warn that it ignores it; it gains nothing from it.
    set(zibrotan_ipo ${CMAKE_INTERPROCEDURAL_OPTIMIZATION})
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
    add_subdirectory(${ZIBROTAN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ${zibrotan_ipo})
    set(ZIBROTAN_HAVE_GTEST ON)
  endif()
else()
  find_package(GTest QUIET)
  set(ZIBROTAN_HAVE_GTEST ${GTest_FOUND})
endif()
if(NOT ZIBROTAN_HAVE_GTEST)
  message(WARNING "GoogleTest not found: the tests are not built (apt-get install libgtest-dev). "
                  "The program itself builds without it.")
endif()
