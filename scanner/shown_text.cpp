#include "scanner/shown_text.h"

namespace zibrotan {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

void AppendHex(std::string& out, unsigned char b) {
    constexpr char kHex[] = "0123456789ABCDEF";
    const char form[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    out.append(form, sizeof form);
}

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Wide and full-width: Hangul jamo, the CJK blocks from the radicals to Yi
// (but the half-width U+303F), Hangul syllables, the compatibility
// ideographs and forms, the full-width forms, the pictographs and emoticons,
// and the supplementary ideographic planes.
constexpr CodePointRange kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3040, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Drawn on the character before or not at all: the blocks of combining
// marks, the zero-width space and joiners, and the variation selectors.
constexpr CodePointRange kZeroWidth[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

template <size_t N>
bool InRanges(const CodePointRange (&ranges)[N], char32_t cp) {
    for (const CodePointRange& range : ranges) {
        if (cp < range.first) return false;  // the ranges are in order
        if (cp <= range.last) return true;
    }
    return false;
}

}  // namespace

int DisplayWidth(char32_t codePoint) {
    if (InRanges(kZeroWidth, codePoint)) return 0;
    return InRanges(kWide, codePoint) ? 2 : 1;
}

size_t Utf8Sequence(const char* p, const char* end, char32_t& codePoint) {
    const auto b0 = static_cast<unsigned char>(p[0]);
    size_t n = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, min = 0x10000;
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < n) return 0;
    char32_t cp = b0 & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(p[k]);
        if (!IsContinuation(b)) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    codePoint = cp;
    return n;
}

size_t CharacterAt(const char* p, const char* end, bool& control) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
        control = IsControlByte(b);
        return 1;
    }
    char32_t cp = 0;
    const size_t n = Utf8Sequence(p, end, cp);
    if (n == 0) {
        control = b <= 0x9F;
        return 1;
    }
    control = cp <= 0x9F;
    return n;
}

void AppendWithControlsEscaped(std::string& out, std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const char* run = p;  // the text not yet appended, none of it a control
    while (p < end) {
        bool control = false;
        const size_t n = CharacterAt(p, end, control);
        if (control) {
            out.append(run, p);
            for (size_t k = 0; k < n; ++k) AppendHex(out, static_cast<unsigned char>(p[k]));
            run = p + n;
        }
        p += n;
    }
    out.append(run, end);
}

void AppendEscapedCaretLine(std::string& out, std::string_view line, int pos, int code) {
    const char* const end = line.data() + line.size();
    size_t left = 0;  // bytes of the current character still to come
    bool control = false;
    for (int i = 1; i < pos; ++i) {
        const size_t at = static_cast<size_t>(i - 1);
        if (at >= line.size()) {
            out += ' ';
            continue;
        }
        int width = 0;  // the columns this byte shows in
        if (left == 0) {
            left = CharacterAt(line.data() + at, end, control);
            char32_t cp = 0;
            width = left > 1 && !control && Utf8Sequence(line.data() + at, end, cp) != 0 ? DisplayWidth(cp) : 1;
        }
        --left;
        const char c = line[at];
        if (control) {
            out.append(4, ' ');
        } else if (c == ' ' || c == '\t') {
            out += c;
        } else {
            out.append(static_cast<size_t>(width), ' ');
        }
    }
    out += "^ ";
    out += std::to_string(code);
}

}  // namespace zibrotan
