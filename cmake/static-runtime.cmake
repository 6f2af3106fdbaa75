# The C++ run-time is linked into the program: a run of a few hundred lines
# is mostly start-up, and most of that is the dynamic loader relocating the
# shared C++ library. The program then needs the C library alone (the Debian
# package's dependencies follow from ZIBROTAN_RUNTIME_LINKED_IN). Sanitizer
# builds keep the shared run-time, whose allocation functions the sanitizers
# replace.
option(ZIBROTAN_STATIC_RUNTIME "Link the C++ run-time into the program" ON)
set(ZIBROTAN_RUNTIME_LINKED_IN OFF)
if(ZIBROTAN_STATIC_RUNTIME AND NOT ZIBROTAN_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_link_options(zibrotan PRIVATE -static-libstdc++ -static-libgcc)
  set(ZIBROTAN_RUNTIME_LINKED_IN ON)
endif()
