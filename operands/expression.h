// NEC expression syntax to CALM expression syntax, in place, in one pass.
#pragma once

#include <string_view>

#include "scanner/short_string.h"

namespace zibrotan {

// Converts one operand text from NEC to CALM notation. Recognises, from left
// to right, one token at a time:
//   number with radix suffix   0FFH -> 16'FF, 101B -> 2'101, 17Q -> 8'17, 12D -> 10'12
//   radix constant             H'FF -> 16'FF, B'101 -> 2'101, D'99 -> 10'99, Q'17 -> 8'17
//   character constant         'A' -> "A"   (a double quote inside is doubled)
//   HIGH x, LOW x              ( x) .SR. 8,  ( x) .AND. 16'FF
//   operator words             SHL SHR MOD NOT AND XOR OR -> .SL. .SR. .MOD. ...
//   location counter           $ -> APC
// Names and everything else pass through unchanged. Never fails; every edit
// keeps the first 255 characters.
void ConvertExpression(LineText& text);

// Whether ConvertExpression leaves text as it is and extracting it changes
// nothing either: decimal digits alone, or a name of "A" to "Z", digits, "?"
// and "_" that begins with a letter and is no operator word (HIGH, LOW, SHL,
// SHR, MOD, NOT, AND, XOR, OR). Such an operand is copied, not rewritten.
bool IsPlainOperand(std::string_view text);

}  // namespace zibrotan
