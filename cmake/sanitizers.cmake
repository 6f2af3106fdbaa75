# Sanitizer flags for the whole build (ZIBROTAN_SANITIZE): AddressSanitizer
# and UndefinedBehaviorSanitizer on every target, the tests included. Every
# report ends the process, so no finding can scroll past unnoticed in a run
# that still passes.
if(ZIBROTAN_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    message(FATAL_ERROR "ZIBROTAN_SANITIZE needs clang or gcc, not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  set(ZIBROTAN_SANITIZER_FLAGS
    -fsanitize=address,undefined
    -fno-omit-frame-pointer
    -fno-sanitize-recover=all
  )
  add_compile_options(${ZIBROTAN_SANITIZER_FLAGS})
  add_link_options(${ZIBROTAN_SANITIZER_FLAGS})
endif()
