// What a source's first bytes say of its encoding. A UTF-8 byte-order mark
// is no part of line 1: the translation passes over it and puts it at the
// start of the output. A source in UTF-16 or UTF-32 (known by its mark) has
// a NUL byte in every character and cannot be translated: every front-end
// refuses it before it makes any file, with the same words.
#pragma once

#include <string>
#include <string_view>

namespace zibrotan {

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The longest mark looked for: give at least this many first bytes of the
// source where it has them.
inline constexpr size_t kLongestMark = 4;

// The name of the encoding the first bytes of a source show it to be in,
// when that is one the translation cannot read ("UTF-16 (little-endian)"
// and the like); empty otherwise, a UTF-8 mark included.
std::string_view UnreadableEncoding(std::string_view firstBytes);

// Why such a source is refused and what to do, as one sentence that begins
// with a lower-case letter and has no end mark: "it is UTF-16 (little-endian)
// text; save it as ASCII or UTF-8 (...)".
std::string UnreadableEncodingAdvice(std::string_view encoding);

}  // namespace zibrotan
