# Install rules and the package for Windows: a zip a user unzips and runs.
#
#   cpack -G ZIP --config <build>/CPackConfig.cmake   writes zibrotan-<version>-win64.zip
#
# It holds zibrotan.exe (statically linked, nothing else to install), a
# README for Windows, the licence and the changelog as CR LF text, the example
# with its two translations, the manual page rendered as HTML for Windows
# (Windows has no man), and the browser page when one has been built. Every tool the zip
# needs is checked here, so that a missing one stops the build with its
# package's name rather than a tool's error half-way.
set(ZIBROTAN_DESCRIPTION "uPD7508 assembler source translator from NEC to CALM notation")
set(ZIBROTAN_LICENCE "MIT License")
# The copyright line and its holder, as LICENSE gives them, for the version
# resource: Explorer shows them as the program's copyright and company.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE ZIBROTAN_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\([cC]\\) [0-9, -]+ " "" ZIBROTAN_COPYRIGHT_HOLDER "${ZIBROTAN_COPYRIGHT}")
if(NOT ZIBROTAN_COPYRIGHT OR ZIBROTAN_COPYRIGHT_HOLDER STREQUAL ZIBROTAN_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) YEAR HOLDER\" for the version resource")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# The version resource and the manifest, compiled by windres.
find_program(zibrotan_windres NAMES ${CMAKE_RC_COMPILER} x86_64-w64-mingw32-windres)
if(NOT zibrotan_windres)
  message(FATAL_ERROR "windres not found: the program's version resource and manifest need it "
                      "(apt-get install binutils-mingw-w64-x86-64)")
endif()
enable_language(RC)
string(REPLACE "." "," ZIBROTAN_VERSION_COMMAS "${PROJECT_VERSION},0")
set(ZIBROTAN_VERSION_DOTS "${PROJECT_VERSION}.0")
set(ZIBROTAN_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/zibrotan.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/zibrotan.manifest ${ZIBROTAN_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/zibrotan.rc.in ${CMAKE_CURRENT_BINARY_DIR}/zibrotan.rc @ONLY)
if(TARGET zibrotan)
  target_sources(zibrotan PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/zibrotan.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/zibrotan.rc APPEND PROPERTY OBJECT_DEPENDS ${ZIBROTAN_MANIFEST})
  install(TARGETS zibrotan RUNTIME DESTINATION .)
endif()

# README.txt, LICENSE.txt and CHANGELOG.txt: CR LF, and a byte-order mark
# where a text is not all ASCII. README.txt is a text of its own, for Windows
# alone: README.md speaks of Linux and links files that the zip does not hold.
set(zibrotan_texts "")
foreach(text README LICENSE CHANGELOG)
  set(source ${PROJECT_SOURCE_DIR}/${text})
  if(text STREQUAL "README")
    set(source ${CMAKE_CURRENT_LIST_DIR}/windows/README.txt)
  elseif(text STREQUAL "CHANGELOG")
    set(source ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  endif()
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${text}.txt
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${text}.txt -P
            ${CMAKE_CURRENT_LIST_DIR}/windows/text-for-windows.cmake
    DEPENDS ${source} ${CMAKE_CURRENT_LIST_DIR}/windows/text-for-windows.cmake
    COMMENT "Writing ${text}.txt for Windows"
    VERBATIM)
  list(APPEND zibrotan_texts ${CMAKE_CURRENT_BINARY_DIR}/${text}.txt)
endforeach()
add_custom_target(zibrotan_windows_texts ALL DEPENDS ${zibrotan_texts})
install(FILES ${zibrotan_texts} DESTINATION .)
# The pictures of the review page and the browser page that README.txt names.
install(FILES ${PROJECT_SOURCE_DIR}/docs/report.png ${PROJECT_SOURCE_DIR}/docs/web-page.png DESTINATION docs)

# The example the README's first steps translate, and its two translations.
install(FILES ${PROJECT_SOURCE_DIR}/examples/thermostat.asm ${PROJECT_SOURCE_DIR}/examples/thermostat.cal
              ${PROJECT_SOURCE_DIR}/examples/thermostat_nodatasize.cal
        DESTINATION examples)

# The manual page, its Windows parts chosen (the register "windows"). Only
# groff (not groff-base) has the html device.
find_program(ZIBROTAN_GROFF groff)
if(ZIBROTAN_GROFF)
  execute_process(COMMAND ${ZIBROTAN_GROFF} -Thtml -man /dev/null RESULT_VARIABLE zibrotan_groff_html
                  OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT ZIBROTAN_GROFF OR NOT zibrotan_groff_html EQUAL 0)
  message(FATAL_ERROR "groff with its html device not found: the zip's manual page zibrotan.html needs it "
                      "(apt-get install groff; groff-base alone has no html device)")
endif()
set(ZIBROTAN_MANUAL_HTML ${CMAKE_CURRENT_BINARY_DIR}/zibrotan.html)
add_custom_command(
  OUTPUT ${ZIBROTAN_MANUAL_HTML}
  COMMAND ${ZIBROTAN_GROFF} -Thtml -man -rwindows=1 -ww ${PROJECT_SOURCE_DIR}/docs/zibrotan.1 > ${ZIBROTAN_MANUAL_HTML}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/zibrotan.1
  COMMENT "Rendering the manual page for Windows as zibrotan.html"
  VERBATIM)
add_custom_target(zibrotan_manual_html ALL DEPENDS ${ZIBROTAN_MANUAL_HTML})
install(FILES ${ZIBROTAN_MANUAL_HTML} DESTINATION .)

# The browser page, when a browser build has made one (.ci/web.sh: build-web),
# or the one ZIBROTAN_WEB_PAGE names. It is looked for when the zip is
# packed, not when this build is configured, so that a page built afterwards
# is taken; packing says when there is none.
set(ZIBROTAN_WEB_PAGE "" CACHE FILEPATH "The browser page to put into the zip as zibrotan-web.html")
install(CODE "set(ZIBROTAN_WEB_PAGE [[${ZIBROTAN_WEB_PAGE}]])
set(ZIBROTAN_WEB_PAGE_BUILT [[${PROJECT_SOURCE_DIR}/build-web/zibrotan.html]])")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/windows/web-page-for-zip.cmake)

set(CPACK_PACKAGE_NAME zibrotan)
set(CPACK_PACKAGE_VENDOR "ZIBROTAN maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ZIBROTAN_DESCRIPTION}")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
# The files sit in one folder named like the zip, so unzipping puts nothing
# loose into the folder it is unzipped in.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)

include(CPack)
