# Writes a text file for Windows users: CR LF line ends (Notepad before
# Windows 10 shows LF-only text as one line), and a UTF-8 byte-order mark
# before a text that is not all ASCII (Notepad before Windows 10 1903 takes
# UTF-8 without one for the ANSI code page and shows its dashes and arrows
# garbled).
#
#   cmake -DIN=CHANGELOG.md -DOUT=CHANGELOG.txt -P text-for-windows.cmake
file(READ "${IN}" text)
string(ASCII 239 187 191 bom)
# A mark already at the start stays the only one.
string(FIND "${text}" "${bom}" at)
if(at EQUAL 0)
  string(SUBSTRING "${text}" 3 -1 text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(text MATCHES "[^\t\r\n -~]")
  set(text "${bom}${text}")
endif()
file(WRITE "${OUT}" "${text}")
