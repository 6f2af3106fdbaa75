#include "report/html_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "scanner/shown_text.h"

namespace zibrotan {
namespace {

enum class ByteKind : std::uint8_t { Plain, Entity, Shown, Tab };

struct ByteForm {
    ByteKind kind = ByteKind::Plain;
    std::uint8_t width = 1;   // display columns
    std::uint8_t length = 1;  // bytes of text
    char text[7] = {};
};

constexpr ByteForm Form(ByteKind kind, std::uint8_t width, std::string_view text) {
    ByteForm form;
    form.kind = kind;
    form.width = width;
    form.length = static_cast<std::uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) form.text[i] = text[i];
    return form;
}

// One row per byte value, built once at compile time.
constexpr std::array<ByteForm, 256> MakeForms() {
    std::array<ByteForm, 256> forms{};
    constexpr char kHex[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        ByteForm& form = forms[b];
        if (b == '\t') {
            form = Form(ByteKind::Tab, 0, "");
        } else if (b < 32 || b >= 127) {
            const char hex[] = {'\\', 'x', kHex[b >> 4], kHex[b & 15], '\0'};
            form = Form(ByteKind::Shown, static_cast<std::uint8_t>(MostColumnsOf(static_cast<unsigned char>(b))),
                        std::string_view(hex, 4));
        } else if (b == '&') {
            form = Form(ByteKind::Entity, 1, "&amp;");
        } else if (b == '<') {
            form = Form(ByteKind::Entity, 1, "&lt;");
        } else if (b == '>') {
            form = Form(ByteKind::Entity, 1, "&gt;");
        } else if (b == '"') {
            form = Form(ByteKind::Entity, 1, "&quot;");
        } else if (b == '\'') {
            form = Form(ByteKind::Entity, 1, "&#39;");
        } else {
            const char plain[] = {static_cast<char>(b), '\0'};
            form = Form(ByteKind::Plain, 1, std::string_view(plain, 1));
        }
    }
    return forms;
}

constexpr std::array<ByteForm, 256> kForms = MakeForms();

constexpr std::string_view kShownOpen = "<span class=\"x\">";
constexpr std::string_view kShownClose = "</span>";

const ByteForm& FormOf(char c) { return kForms[static_cast<unsigned char>(c)]; }

int TabWidth(int column) { return 8 - column % 8; }

struct CodePointRange {
    char32_t first;
    char32_t last;
};

constexpr CodePointRange kHidden[] = {
#include "report/hidden_characters.inc"
};

bool IsHidden(char32_t cp) {
    const auto* after =
        std::upper_bound(std::begin(kHidden), std::end(kHidden), cp,
                         [](char32_t value, const CodePointRange& range) { return value < range.first; });
    return after != std::begin(kHidden) && cp <= after[-1].last;
}

// The length of the UTF-8 sequence at p that is shown as its character, or 0
// when the byte at p is shown in hex. Only a well-formed sequence of a
// character that a font draws as a glyph of its own counts: the controls,
// format characters (which include those that reorder text), non-spacing
// and enclosing marks, spaces other than the blank, separators, private-use
// and unassigned code points (hidden_characters.py) are kept in hex, since
// they would be invisible, would sit on another character or would make the
// line read differently from its bytes.
size_t ShownSequence(const char* p, const char* end, int& width) {
    char32_t cp = 0;
    const size_t n = Utf8Sequence(p, end, cp);
    if (n == 0 || IsHidden(cp)) return 0;
    width = DisplayWidth(cp);
    return n;
}

// As AppendHtmlText; without spans when the text is shown where markup is
// not (the page's title).
void AppendText(std::string& out, std::string_view bytes, int& column, bool spans) {
    const std::string_view shownOpen = spans ? kShownOpen : "";
    const std::string_view shownClose = spans ? kShownClose : "";
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    bool shown = false;  // inside the span of shown bytes
    while (p < end) {
        const char* run = p;
        while (run < end && FormOf(*run).kind == ByteKind::Plain) ++run;
        if (run != p) {
            if (shown) out.append(shownClose), shown = false;
            out.append(p, run);
            column += static_cast<int>(run - p);
            p = run;
            continue;
        }
        if (int width = 1; const size_t n = ShownSequence(p, end, width)) {
            // A character beyond ASCII: written as it is, one column wide or
            // two for a wide one.
            if (shown) out.append(shownClose), shown = false;
            out.append(p, n);
            column += width;
            p += n;
            continue;
        }
        const ByteForm& form = FormOf(*p++);
        if (form.kind == ByteKind::Shown) {
            if (!shown) out.append(shownOpen), shown = true;
        } else if (shown) {
            out.append(shownClose), shown = false;
        }
        if (form.kind == ByteKind::Tab) {
            const int width = TabWidth(column);
            out.append(static_cast<size_t>(width), ' ');
            column += width;
        } else {
            out.append(form.text, form.length);
            column += form.width;
        }
    }
    if (shown) out.append(shownClose);
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view bytes, int& column) { AppendText(out, bytes, column, true); }

void AppendPlainHtmlText(std::string& out, std::string_view bytes) {
    int column = 0;
    AppendText(out, bytes, column, false);
}

void AppendMarkerLine(std::string& out, std::string_view marker, std::string_view marked) {
    const size_t caret = marker.rfind('^');
    if (caret == std::string_view::npos) {
        int column = 0;
        AppendHtmlText(out, marker, column);
        return;
    }
    // The display column of the marked line after each of its bytes: a
    // character beyond ASCII takes its width for all of its bytes.
    const char* const markedEnd = marked.data() + marked.size();
    size_t sequenceLeft = 0;  // bytes of a shown character still to come
    int column = 0;           // where the marker line has got to
    int markedColumn = 0;     // where the marked line has got to, byte for byte
    for (size_t i = 0; i < caret; ++i) {
        const char c = marker[i];
        if (i >= marked.size()) {
            AppendHtmlText(out, marker.substr(i, 1), column);
            continue;
        }
        if (sequenceLeft > 0) {
            --sequenceLeft;
        } else if (int width = 1; const size_t n = ShownSequence(marked.data() + i, markedEnd, width)) {
            sequenceLeft = n - 1;
            markedColumn += width;
        } else {
            const ByteForm& form = FormOf(marked[i]);
            markedColumn += form.kind == ByteKind::Tab ? TabWidth(markedColumn) : form.width;
        }
        // A blank or tab under the line only fills up to the marked column
        // (nothing under the later bytes of a character); anything else is
        // written and the marked line follows it.
        if (c != ' ' && c != '\t') AppendHtmlText(out, marker.substr(i, 1), column);
        if (markedColumn > column) {
            out.append(static_cast<size_t>(markedColumn - column), ' ');
            column = markedColumn;
        }
        markedColumn = column;
    }
    AppendHtmlText(out, marker.substr(caret), column);
}

void AppendDecimal(std::string& out, unsigned long long value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace zibrotan
