// How source bytes are shown to a person: which bytes form a UTF-8
// character, and which are control bytes that a terminal would obey rather
// than show. The console on a terminal and the review page read UTF-8 by the
// same rule here; the page shows in hex more than the controls (see
// report/html_text.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zibrotan {

// The length of the well-formed UTF-8 sequence at p (no overlong form, no
// surrogate, nothing above U+10FFFF) and its code point; 0 when the byte at p
// begins none, including a plain ASCII byte.
size_t Utf8Sequence(const char* p, const char* end, char32_t& codePoint);

// A control byte: below 32 except the tab, and DEL.
constexpr bool IsControlByte(unsigned char b) { return (b < 32 && b != '\t') || b == 127; }

// The length of the character at p (a well-formed UTF-8 sequence, else one
// byte), and whether it is a control, which is shown escaped byte for byte:
// a control byte, a byte 0x80-0x9F outside a UTF-8 character, or a C1
// control encoded in UTF-8 (U+0080-U+009F).
size_t CharacterAt(const char* p, const char* end, bool& control);

// The columns a character takes on a terminal: two for the East Asian wide
// and full-width characters and the emoji drawn as wide, none for a
// combining mark or a zero-width character, one for any other. A short
// table of whole blocks, not the full Unicode tables: enough for the
// comments people write, and the caret is at worst a column off for a rare
// character.
int DisplayWidth(char32_t codePoint);

// Appends bytes with every control escaped as "\xNN" (upper-case hex), the
// rest as they are: text that cannot drive a terminal.
void AppendWithControlsEscaped(std::string& out, std::string_view bytes);

// Appends the caret line under such a line, without its line end: for each
// position before pos (1-based) the blank or tab of line, else as many
// spaces as that byte takes when shown (four for an escaped one; for a
// character of several bytes its DisplayWidth at its first byte and none at
// the others; one for any other byte, also past the end of line); then "^ "
// and the code.
void AppendEscapedCaretLine(std::string& out, std::string_view line, int pos, int code);

}  // namespace zibrotan
