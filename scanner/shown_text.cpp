#include "scanner/shown_text.h"

namespace zibrotan {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

void AppendHex(std::string& out, unsigned char b) {
    constexpr char kHex[] = "0123456789ABCDEF";
    const char form[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    out.append(form, sizeof form);
}

}  // namespace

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
        if (left == 0) left = CharacterAt(line.data() + at, end, control);
        --left;
        const char c = line[at];
        if (control) {
            out.append(4, ' ');
        } else {
            // As on any console: a space for each byte that is not a blank.
            out += c == ' ' || c == '\t' ? c : ' ';
        }
    }
    out += "^ ";
    out += std::to_string(code);
}

}  // namespace zibrotan
