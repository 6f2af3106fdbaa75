#include "operands/expression.h"

#include <array>
#include <cstring>

#include "scanner/char_classes.h"

namespace zibrotan {

namespace {

// What a character can begin: a number, a character constant, the location
// counter, or (an upper-case letter) a word, a radix constant or a name.
enum TokenKind : std::uint8_t { kNoToken, kNumberToken, kQuoteToken, kDollarToken, kLetterToken };

constexpr std::array<std::uint8_t, 256> BuildTokenKinds() {
    std::array<std::uint8_t, 256> kinds{};
    for (int c = '0'; c <= '9'; ++c) kinds[static_cast<size_t>(c)] = kNumberToken;
    for (int c = 'A'; c <= 'Z'; ++c) kinds[static_cast<size_t>(c)] = kLetterToken;
    kinds[static_cast<unsigned char>(kQuote)] = kQuoteToken;
    kinds[static_cast<unsigned char>('$')] = kDollarToken;
    return kinds;
}

constexpr std::array<std::uint8_t, 256> kTokenKinds = BuildTokenKinds();

// The scan over one text: p is the position examined next; At() yields the
// end mark just past the last character.
struct ExpressionScan {
    LineText& text;
    int p = 1;
    // The text's buffer, which edits change but never move.
    const char* const base = text.View().data();

    // The scan reads at most two positions past the text's end, where the
    // padding holds end marks: no bounds test is needed.
    char At(int pos) const { return base[pos - 1]; }

    // Moves p from the quote of a radix constant over the digits after it;
    // the digits are neither changed nor examined again.
    void SkipRadixDigits(int radix) {
        const std::uint16_t digits = radix == 2    ? kBinaryDigit
                                     : radix == 8  ? kOctalDigit
                                     : radix == 10 ? kDecimalDigit
                                                   : kHexDigit;
        for (;;) {
            ++p;
            if (p > text.Length()) return;
            if (!InClass(UpperCase(At(p)), digits)) return;
        }
    }

    // Digits with an optional radix suffix: 0FFH -> 16'FF, 101B -> 2'101,
    // 17O/17Q -> 8'17, 12D -> 10'12. A "B" or "D" followed by a number
    // character is a digit; the class r only rises.
    void Number(int t) {
        int r = 2;
        p = t;
        char ch = At(p);
        for (;;) {
            const std::uint16_t cls = kCharClasses[static_cast<unsigned char>(ch)];
            if (cls & kDecimalDigit) {
                // Most numbers are decimal digits alone.
                if (ch >= '8') {
                    if (r < 10) r = 10;
                } else if (ch >= '2') {
                    if (r < 8) r = 8;
                }
            } else {
                if (!(cls & kHexDigit)) break;
                if (ch == 'B' && r == 2 && !InClass(At(p + 1), kNumberChar)) break;
                if (ch == 'D' && r <= 10 && !InClass(At(p + 1), kNumberChar)) break;
                r = 16;
            }
            ++p;
            ch = At(p);
        }
        std::string_view radix;
        int zero = 0;  // leading zeros that go
        if (r == 2 && ch == 'B') {
            radix = "2'";
        } else if ((ch == 'O' || ch == 'Q') && r <= 8) {
            radix = "8'";
        } else if (ch == 'D' && r <= 10) {
            radix = "10'";
        } else if (ch == 'H' || ch == 'X') {
            radix = "16'";
            // One leading zero goes, and only from a hexadecimal number.
            zero = p - t >= 2 && At(t) == '0' ? 1 : 0;
        } else {
            return;
        }
        const int digits = p - t - zero;
        if (text.Length() + 3 <= LineText::kCapacity && digits >= 1 && digits <= 28) {
            // Nothing can be cut: the number with its suffix is replaced by
            // the radix and the digits in one edit.
            char number[32];
            detail::CopyBytes(number, radix.data(), radix.size());
            detail::CopyBytes(number + radix.size(), text.Slice(t + zero, digits).data(), static_cast<size_t>(digits));
            const int length = static_cast<int>(radix.size()) + digits;
            text.Replace(t, p - t + 1, {number, static_cast<size_t>(length)});
            p = t + length;
            return;
        }
        // Near the capacity the edits cut the text one after the other.
        text.Delete(p, 1);
        text.Insert(t, radix);
        if (zero != 0) text.Delete(t + static_cast<int>(radix.size()), 1);
        p += static_cast<int>(radix.size()) - zero;
    }

    // Quote, character, quote -> double quote, character, double quote; a
    // double quote character between them is doubled.
    void CharacterConstant(int t) {
        text.Set(t, kDoubleQuote);
        text.Set(t + 2, kDoubleQuote);
        if (At(t + 1) == kDoubleQuote) {
            text.Insert(t + 2, "\"");
            p = t + 4;
        } else {
            p = t + 3;
        }
    }

    // A word of two or more letters: HIGH, LOW and the operator words are
    // rewritten, any other word is passed over whole.
    void Word(int t) {
        // The classes hold both cases: the word's end is found as it stands.
        p = text.SkipWhile(t + 1, [](char c) { return InClass(c, kIdentFollow); });
        if (p - t > 4) return;  // longer than every word rewritten here
        // The letters as one number, upper case, first letter lowest: four
        // characters read at once (the padding lies behind the text), those
        // past the word masked off.
        std::uint32_t four;
        std::memcpy(&four, base + t - 1, sizeof four);
        const int shift = 8 * (4 - (p - t));
        const std::uint32_t word = static_cast<std::uint32_t>(detail::UpperCase8(four)) << shift >> shift;
        switch (detail::OperatorWordOf(word)) {
            case detail::OperatorWordKind::None:
                return;
            case detail::OperatorWordKind::High:
                // The NEC text appended here is converted by this same pass.
                text.Delete(t, 3);
                text.Set(t, '(');
                text.Append(") SHR 8");
                p = t + 1;
                return;
            case detail::OperatorWordKind::Low:
                text.Delete(t, 2);
                text.Set(t, '(');
                text.Append(") AND H'FF");
                p = t + 1;
                return;
            case detail::OperatorWordKind::Shift:
                // Only two letters stand between the dots: .SL. and .SR.
                text.Insert(t, ".");
                text.Set(t + 2, static_cast<char>(word >> 16));
                text.Set(t + 3, '.');
                p = t + 4;
                return;
            case detail::OperatorWordKind::Dotted: {
                const int length = p - t;
                text.Insert(t, ".");
                text.Insert(t + length + 1, ".");
                p = t + length + 2;
                return;
            }
        }
    }

    // "$" not followed by a name character -> APC.
    void LocationCounter(int t) {
        if (InClass(At(t + 1), kNameChar)) {
            p = t + 1;
            return;
        }
        text.Replace(t, 1, "APC");
        p = t + 3;
    }

    // Radix letter, quote, digits: H'FF -> 16'FF and the like. Without a
    // digit of the radix after the quote nothing changes, and the quote then
    // begins a character constant.
    void RadixConstant(int t, char ch) {
        const char d = UpperCase(At(t + 2));
        int radix = 0;
        if ((ch == 'H' || ch == 'X') && InClass(d, kHexDigit)) {
            text.Replace(t, 1, "16");
            p = t + 2;
            radix = 16;
        } else if (ch == 'D' && InClass(d, kDecimalDigit)) {
            text.Replace(t, 1, "10");
            p = t + 2;
            radix = 10;
        } else if ((ch == 'O' || ch == 'Q') && InClass(d, kOctalDigit)) {
            text.Set(t, '8');
            p = t + 1;
            radix = 8;
        } else if (ch == 'B' && InClass(d, kBinaryDigit)) {
            text.Set(t, '2');
            p = t + 1;
            radix = 2;
        }
        if (radix == 0) {
            p = t + 1;
            return;
        }
        SkipRadixDigits(radix);
    }

    // A name that begins with one letter is passed over whole, so R2D, A1B
    // and X_AND stay the symbols they are.
    void Name(int t) {
        // The classes hold both cases: the name's end is found as it stands.
        p = text.SkipWhile(t + 1, [](char c) { return InClass(c, kIdentFollow); });
    }

    void Run() {
        while (p <= text.Length()) {
            const char ch = At(p);
            const int t = p;
            ++p;
            switch (kTokenKinds[static_cast<unsigned char>(ch)]) {
                case kNoToken: {
                    // Operators, blanks and the like begin no token; a run
                    // of them is passed over at once.
                    const int length = text.Length();
                    while (p <= length && kTokenKinds[static_cast<unsigned char>(At(p))] == kNoToken) ++p;
                    break;
                }
                case kNumberToken:
                    Number(t);
                    break;
                case kQuoteToken:
                    CharacterConstant(t);
                    break;
                case kDollarToken:
                    LocationCounter(t);
                    break;
                default:
                    if (InClass(At(t + 1), kUpperLetter)) {
                        Word(t);
                    } else if (At(t + 1) == kQuote) {
                        // Only a letter before a quote would begin a token:
                        // a radix letter.
                        RadixConstant(t, ch);
                    } else {
                        Name(t);
                    }
            }
        }
    }
};

}  // namespace

void ConvertExpression(LineText& text) {
    if (text.Empty()) return;
    ExpressionScan{text}.Run();
}

}  // namespace zibrotan
