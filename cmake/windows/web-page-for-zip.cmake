# Run when the zip is packed (cpack, cmake --install): puts the browser page
# into the zip as zibrotan-web.html. ZIBROTAN_WEB_PAGE, when set, names the
# page and must exist; otherwise the page of the browser build in the source
# folder (ZIBROTAN_WEB_PAGE_BUILT) is taken when there is one, and the zip is
# packed without it, saying so, when there is none.
if(ZIBROTAN_WEB_PAGE)
  if(NOT EXISTS "${ZIBROTAN_WEB_PAGE}")
    message(FATAL_ERROR "The browser page ${ZIBROTAN_WEB_PAGE} (ZIBROTAN_WEB_PAGE) does not exist: "
                        "build it (.ci/web.sh) or configure with -DZIBROTAN_WEB_PAGE= to take build-web's")
  endif()
  set(page "${ZIBROTAN_WEB_PAGE}")
elseif(EXISTS "${ZIBROTAN_WEB_PAGE_BUILT}")
  set(page "${ZIBROTAN_WEB_PAGE_BUILT}")
else()
  message(WARNING "No browser page at ${ZIBROTAN_WEB_PAGE_BUILT}: the zip is packed without "
                  "zibrotan-web.html (build the page first with .ci/web.sh, or name one with -DZIBROTAN_WEB_PAGE=)")
  return()
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}" TYPE FILE RENAME zibrotan-web.html FILES "${page}")
