/*
 * Recognizes the UTF-16 and UTF-32 byte-order marks, which the translation cannot read, and words
 * the refusal that front-ends give for such a source.
 */
#include "translation/source_encoding.h"

namespace zibrotan {

std::string_view UnreadableEncoding(std::string_view firstBytes) {
    // UTF-32's little-endian mark begins with UTF-16's: tried first.
    if (firstBytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32 (little-endian)";
    if (firstBytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32 (big-endian)";
    if (firstBytes.starts_with("\xFF\xFE")) return "UTF-16 (little-endian)";
    if (firstBytes.starts_with("\xFE\xFF")) return "UTF-16 (big-endian)";
    // No mark, a UTF-8 mark or too few bytes for any mark gives empty, which callers test before
    // translating.
    return {};
}

std::string UnreadableEncodingAdvice(std::string_view encoding) {
    std::string advice = "it is ";
    advice += encoding;
    advice +=
        " text; save it as ASCII or UTF-8 and try again (in Notepad: Save As, Encoding \"UTF-8\" or "
        "\"ANSI\"; in PowerShell: Out-File -Encoding utf8)";
    return advice;
}

}  // namespace zibrotan
