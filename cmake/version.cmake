# The version is set once, in project(). The manual page is a source file
# read as it stands (man ./docs/zibrotan.1), so it names the version in its
# heading itself; this stops a build whose manual names another, so that
# --version, the manual, the packages and the page cannot drift apart.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/zibrotan.1 zibrotan_manual_heading REGEX "^\\.TH ")
if(NOT zibrotan_manual_heading MATCHES "\"zibrotan ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "docs/zibrotan.1's heading (${zibrotan_manual_heading}) does not name "
                      "zibrotan ${PROJECT_VERSION}, the project's version: change the .TH line")
endif()
