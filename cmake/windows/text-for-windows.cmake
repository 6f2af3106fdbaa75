# Writes a text file for Windows users: CR LF line ends (Notepad before
# Windows 10 shows LF-only text as one line), and, for the README, its
# Windows section moved before the first section, where a Windows user
# starts reading.
#
#   cmake -DIN=README.md -DOUT=README.txt [-DWINDOWS_FIRST=ON] -P text-for-windows.cmake
file(READ "${IN}" text)
if(WINDOWS_FIRST)
  string(FIND "${text}" "\n## Windows\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${IN} has no section \"## Windows\"")
  endif()
  math(EXPR after "${start} + 1")
  string(SUBSTRING "${text}" ${after} -1 rest)
  string(FIND "${rest}" "\n## " length)
  string(SUBSTRING "${rest}" 0 ${length} section)
  string(SUBSTRING "${text}" 0 ${start} before)
  math(EXPR cut "${after} + ${length}")
  string(SUBSTRING "${text}" ${cut} -1 following)
  set(text "${before}${following}")
  string(FIND "${text}" "\n## " first)
  math(EXPR first "${first} + 1")
  string(SUBSTRING "${text}" 0 ${first} head)
  string(SUBSTRING "${text}" ${first} -1 tail)
  set(text "${head}${section}\n${tail}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
