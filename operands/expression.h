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

namespace detail {

// The letters of a word of at most four, first letter lowest.
constexpr std::uint32_t PackWord(std::string_view word) {
    std::uint32_t packed = 0;
    for (size_t i = 0; i < word.size(); ++i) packed |= std::uint32_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return packed;
}

// What ConvertExpression makes of an operator word.
enum class OperatorWordKind : std::uint8_t {
    None,    // no operator word: a name, passed over
    High,    // HIGH x -> ( x) .SR. 8
    Low,     // LOW x  -> ( x) .AND. 16'FF
    Shift,   // SHL, SHR -> .SL., .SR.
    Dotted,  // MOD NOT AND XOR OR -> the word between dots
};

struct OperatorWord {
    std::uint32_t packed;  // as PackWord packs it
    OperatorWordKind kind;
};

// The operator words: the one list both the conversion and IsPlainOperand
// consult.
inline constexpr OperatorWord kOperatorWords[] = {
    {PackWord("HIGH"), OperatorWordKind::High},  {PackWord("LOW"), OperatorWordKind::Low},
    {PackWord("SHL"), OperatorWordKind::Shift},  {PackWord("SHR"), OperatorWordKind::Shift},
    {PackWord("MOD"), OperatorWordKind::Dotted}, {PackWord("NOT"), OperatorWordKind::Dotted},
    {PackWord("AND"), OperatorWordKind::Dotted}, {PackWord("XOR"), OperatorWordKind::Dotted},
    {PackWord("OR"), OperatorWordKind::Dotted},
};

// The kind of an upper-case word of up to four letters, packed by PackWord.
constexpr OperatorWordKind OperatorWordOf(std::uint32_t packed) {
    for (const OperatorWord& word : kOperatorWords) {
        if (word.packed == packed) return word.kind;
    }
    return OperatorWordKind::None;
}

}  // namespace detail

// The classes a plain operand's characters share: all of them decimal
// digits, or all of them "A" to "Z", digits, "?" and "_".
inline constexpr std::uint16_t kPlainOperandClasses = kDecimalDigit | kUpperFollow;

// Whether ConvertExpression leaves text as it is and extracting it changes
// nothing either: decimal digits alone, or a name of "A" to "Z", digits, "?"
// and "_" that begins with a letter and is no operator word. Such an operand
// is copied, not rewritten. common is kPlainOperandClasses and-ed with the
// classes of every character of text, for a scan that has them already.
inline bool IsPlainOperand(std::string_view text, std::uint16_t common) {
    if (text.empty() || common == 0) return false;
    if (common & kDecimalDigit) return true;
    if (!InClass(text[0], kUpperLetter)) return false;
    return text.size() > 4 || detail::OperatorWordOf(detail::PackWord(text)) == detail::OperatorWordKind::None;
}

// The same for a text alone. Here, so that each caller has it inline: it is
// asked of every operand.
inline bool IsPlainOperand(std::string_view text) {
    std::uint16_t common = kPlainOperandClasses;
    for (char c : text) {
        common &= kCharClasses[static_cast<unsigned char>(c)];
        if (common == 0) return false;
    }
    return IsPlainOperand(text, common);
}

}  // namespace zibrotan
