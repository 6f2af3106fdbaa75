# Install rules and packaging.
#
#   cmake --install <build> --prefix <dir>   installs bin/zibrotan, the manual page, the licence and the changelog
#   cpack -G DEB --config <build>/CPackConfig.cmake   builds the Debian package of the same files
include(GNUInstallDirs)

install(TARGETS zibrotan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/zibrotan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence, where Debian looks for a package's copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# What each version brought, beside it.
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(ZIBROTAN_PACKAGE_MAINTAINER "ZIBROTAN maintainers <maintainers@zibrotan.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME zibrotan)
set(CPACK_PACKAGE_VENDOR "ZIBROTAN maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZIBROTAN_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "uPD7508 assembler source translator from NEC to CALM notation")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "zibrotan reads a program for the NEC uPD7508 4-bit microcontroller written in\n"
    "NEC's assembler notation and writes the same program in CALM assembler\n"
    "notation, line by line, keeping labels, comments and layout. Faults in the\n"
    "source are shown on the console and marked in the output with a caret and\n"
    "a code.")
# The package carries a stripped binary; cmake --install keeps the symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_NAME zibrotan)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZIBROTAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies come from the libraries the binary really links, as
# dpkg-shlibdeps sees them (versioned): the C library alone while the C++
# run-time is linked in. Where dpkg-shlibdeps or file(1) is missing, the same
# libraries are stated unversioned instead of leaving the package without
# dependencies.
find_program(ZIBROTAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ZIBROTAN_FILE_COMMAND file)
if(ZIBROTAN_DPKG_SHLIBDEPS AND ZIBROTAN_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(ZIBROTAN_RUNTIME_LINKED_IN)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
