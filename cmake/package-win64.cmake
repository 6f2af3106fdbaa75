# Install rules and the package for Windows: a zip a user unzips and runs.
#
#   cpack -G ZIP --config <build>/CPackConfig.cmake   writes zibrotan-<version>-win64.zip
#
# It holds zibrotan.exe (statically linked, nothing else to install), the
# README, the licence, and the manual page rendered as HTML, since Windows has
# no man.
if(TARGET zibrotan)
  install(TARGETS zibrotan RUNTIME DESTINATION .)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

find_program(ZIBROTAN_GROFF groff)
if(ZIBROTAN_GROFF)
  set(ZIBROTAN_MANUAL_HTML ${CMAKE_CURRENT_BINARY_DIR}/zibrotan.html)
  add_custom_command(
    OUTPUT ${ZIBROTAN_MANUAL_HTML}
    COMMAND ${ZIBROTAN_GROFF} -Thtml -man ${PROJECT_SOURCE_DIR}/docs/zibrotan.1 > ${ZIBROTAN_MANUAL_HTML}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/zibrotan.1
    COMMENT "Rendering the manual page as zibrotan.html"
    VERBATIM)
  add_custom_target(zibrotan_manual_html ALL DEPENDS ${ZIBROTAN_MANUAL_HTML})
  install(FILES ${ZIBROTAN_MANUAL_HTML} DESTINATION .)
else()
  message(WARNING "groff not found: the package lacks the manual as a page (apt-get install groff)")
endif()

set(CPACK_PACKAGE_NAME zibrotan)
set(CPACK_PACKAGE_VENDOR "ZIBROTAN maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "uPD7508 assembler source translator from NEC to CALM notation")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
# The files sit in one folder named like the zip, so unzipping puts nothing
# loose into the folder it is unzipped in.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)

include(CPack)
