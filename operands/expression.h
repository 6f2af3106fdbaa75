// NEC expression syntax to CALM expression syntax, in place, in one pass.
#pragma once

#include <cstdint>
#include <string_view>

#include "scanner/char_classes.h"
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
inline bool IsPlainOperand(std::string_view text);

namespace detail {

// The letters of a word of at most four, first letter lowest.
constexpr std::uint32_t PackWord(std::string_view word) {
    std::uint32_t packed = 0;
    for (size_t i = 0; i < word.size(); ++i) packed |= std::uint32_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return packed;
}

inline constexpr std::uint32_t kOperatorWords[] = {PackWord("OR"),  PackWord("LOW"), PackWord("SHL"),
                                                   PackWord("SHR"), PackWord("MOD"), PackWord("NOT"),
                                                   PackWord("AND"), PackWord("XOR"), PackWord("HIGH")};

}  // namespace detail

// IsPlainOperand for a text whose characters' classes, and-ed together
// with kDecimalDigit | kUpperFollow, are common: for a scan that has them
// already.
inline bool IsPlainOperandOfClasses(std::string_view text, std::uint16_t common) {
    if (text.empty() || common == 0) return false;
    if (common & kDecimalDigit) return true;
    if (!(common & kUpperFollow) || !InClass(text[0], kUpperLetter)) return false;
    if (text.size() < 2 || text.size() > 4) return true;
    // The operator words, two to four letters, compared as one number each.
    const std::uint32_t word = detail::PackWord(text);
    for (std::uint32_t keyword : detail::kOperatorWords) {
        if (word == keyword) return false;
    }
    return true;
}

// Here, so that each caller has it inline: it is asked of every operand.
inline bool IsPlainOperand(std::string_view text) {
    // The classes every character is in, at one lookup a character; the
    // first character outside both kinds ends it.
    std::uint16_t common = kDecimalDigit | kUpperFollow;
    for (char c : text) {
        common &= kCharClasses[static_cast<unsigned char>(c)];
        if (common == 0) return false;
    }
    return IsPlainOperandOfClasses(text, common);
}

}  // namespace zibrotan
