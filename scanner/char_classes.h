// Character classes of the NEC source notation, as one 256-entry table built
// at compile time from readable sets. The end mark (carriage return) belongs
// to no class, so every scan over a class stops on it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zibrotan {

enum CharClass : std::uint16_t {
    kBlank = 1 << 0,             // space and tab, no other control character
    kIdentLead = 1 << 1,         // "A" to "Z", "a" to "z"
    kIdentFollow = 1 << 2,       // digits, "?", "_" and letters of either case
    kDecimalDigit = 1 << 3,      // "0" to "9"
    kHexDigit = 1 << 4,          // "0" to "9", "A" to "F" (upper case only)
    kNumberChar = 1 << 5,        // hex digits and "H", "O", "Q", "X"
    kUpperLetter = 1 << 6,       // "A" to "Z" only
    kNameChar = 1 << 7,          // digits and letters of either case
    kBinaryDigit = 1 << 8,       // "0", "1"
    kOctalDigit = 1 << 9,        // "0" to "7"
    kUpperFollow = 1 << 10,      // digits, "?", "_" and "A" to "Z": an upper-case name after its first letter
    kOperandChar = 1 << 11,      // every byte but ",", ";", a quote, a blank, a tab and the end mark
};

namespace detail {

constexpr void Mark(std::array<std::uint16_t, 256>& table, std::string_view members, std::uint16_t cls) {
    for (char c : members) table[static_cast<unsigned char>(c)] |= cls;
}

constexpr std::array<std::uint16_t, 256> BuildCharClasses() {
    constexpr std::string_view digits = "0123456789";
    constexpr std::string_view upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::string_view lower = "abcdefghijklmnopqrstuvwxyz";
    std::array<std::uint16_t, 256> table{};
    Mark(table, " \t", kBlank);
    Mark(table, upper, kIdentLead);
    Mark(table, lower, kIdentLead);
    Mark(table, digits, kIdentFollow);
    Mark(table, upper, kIdentFollow);
    Mark(table, lower, kIdentFollow);
    Mark(table, "?_", kIdentFollow);
    Mark(table, digits, kDecimalDigit);
    Mark(table, digits, kHexDigit);
    Mark(table, "ABCDEF", kHexDigit);
    Mark(table, digits, kNumberChar);
    Mark(table, "ABCDEFHOQX", kNumberChar);
    Mark(table, upper, kUpperLetter);
    Mark(table, digits, kNameChar);
    Mark(table, upper, kNameChar);
    Mark(table, lower, kNameChar);
    Mark(table, "01", kBinaryDigit);
    Mark(table, "01234567", kOctalDigit);
    Mark(table, digits, kUpperFollow);
    Mark(table, upper, kUpperFollow);
    Mark(table, "?_", kUpperFollow);
    for (int code = 0; code < 256; ++code) {
        if (std::string_view(",;' \t\r").find(static_cast<char>(code)) == std::string_view::npos) {
            table[static_cast<unsigned char>(code)] |= kOperandChar;
        }
    }
    return table;
}

}  // namespace detail

inline constexpr std::array<std::uint16_t, 256> kCharClasses = detail::BuildCharClasses();

constexpr bool InClass(char c, std::uint16_t cls) {
    return (kCharClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

// ASCII upper-casing: only "a" to "z" change; every other byte, including
// those above 127, stays. detail::UpperCase8 and detail::UpperCase16 apply
// the same rule to eight and sixteen bytes at once.
constexpr char UpperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool IsBlank(char c) { return InClass(c, kBlank); }

// The sentinel and the ";" that begins a comment.
constexpr bool IsStatementEnd(char c) { return c == '\r' || c == ';'; }

inline constexpr char kQuote = '\'';
inline constexpr char kDoubleQuote = '"';
inline constexpr char kSentinel = '\r';

}  // namespace zibrotan
