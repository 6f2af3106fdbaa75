#include "operands/expression.h"

#include "scanner/char_classes.h"

namespace zibrotan {

namespace {

// The scan over one text: p is the position examined next; the text's At()
// yields the end mark just past the last character.
struct ExpressionScan {
    LineText& text;
    int p = 1;

    char At(int pos) const { return text.At(pos); }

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
            if (!InClass(ch, kHexDigit)) break;
            if (ch == 'B' && r == 2 && !InClass(At(p + 1), kNumberChar)) break;
            if (ch == 'D' && r <= 10 && !InClass(At(p + 1), kNumberChar)) break;
            if (ch >= '2' && ch <= '7') {
                if (r < 8) r = 8;
            } else if (ch == '8' || ch == '9') {
                if (r < 10) r = 10;
            } else if (ch >= 'A' && ch <= 'F') {
                r = 16;
            }
            ++p;
            ch = At(p);
        }
        if (r == 2 && ch == 'B') {
            text.Delete(p, 1);
            text.Insert(t, "2'");
            p += 2;
        } else if ((ch == 'O' || ch == 'Q') && r <= 8) {
            text.Delete(p, 1);
            text.Insert(t, "8'");
            p += 2;
        } else if (ch == 'D' && r <= 10) {
            text.Delete(p, 1);
            text.Insert(t, "10'");
            p += 3;
        } else if (ch == 'H' || ch == 'X') {
            const int digitCount = p - t;
            text.Delete(p, 1);
            text.Insert(t, "16'");
            // One leading zero goes, and only from a hexadecimal number.
            if (digitCount >= 2 && At(t + 3) == '0') {
                text.Delete(t + 3, 1);
                p += 2;
            } else {
                p += 3;
            }
        }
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
        char letters[4];
        for (int i = 0; i < p - t; ++i) letters[i] = UpperCase(At(t + i));
        const std::string_view word(letters, static_cast<size_t>(p - t));
        if (word == "HIGH") {
            // The NEC text appended here is converted by this same pass.
            text.Delete(t, 3);
            text.Set(t, '(');
            text.Append(") SHR 8");
            p = t + 1;
        } else if (word == "LOW") {
            text.Delete(t, 2);
            text.Set(t, '(');
            text.Append(") AND H'FF");
            p = t + 1;
        } else if (word == "SHL" || word == "SHR") {
            // Only two letters stand between the dots: .SL. and .SR.
            text.Insert(t, ".");
            text.Set(t + 2, word[2]);
            text.Set(t + 3, '.');
            p = t + 4;
        } else if (word == "MOD" || word == "NOT" || word == "AND" || word == "XOR") {
            text.Insert(t, ".");
            text.Insert(t + 4, ".");
            p = t + 5;
        } else if (word == "OR") {
            text.Insert(t, ".");
            text.Insert(t + 3, ".");
            p = t + 4;
        }
    }

    // "$" not followed by a name character -> APC.
    void LocationCounter(int t) {
        if (InClass(At(t + 1), kNameChar)) {
            p = t + 1;
            return;
        }
        text.Set(t, 'A');
        text.Insert(t + 1, "PC");
        p = t + 3;
    }

    // Radix letter, quote, digits: H'FF -> 16'FF and the like. Without a
    // digit of the radix after the quote nothing changes, and the quote then
    // begins a character constant.
    void RadixConstant(int t, char ch) {
        const char d = UpperCase(At(t + 2));
        int radix = 0;
        if ((ch == 'H' || ch == 'X') && InClass(d, kHexDigit)) {
            text.Set(t, '1');
            text.Insert(t + 1, "6");
            p = t + 2;
            radix = 16;
        } else if (ch == 'D' && InClass(d, kDecimalDigit)) {
            text.Set(t, '1');
            text.Insert(t + 1, "0");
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
        p = t + 1;
        while (InClass(UpperCase(At(p)), kIdentFollow)) ++p;
    }

    void Run() {
        while (p <= text.Length()) {
            const char ch = At(p);
            const int t = p;
            ++p;
            if (InClass(ch, kDecimalDigit)) {
                Number(t);
            } else if (ch == kQuote) {
                CharacterConstant(t);
            } else if (InClass(ch, kUpperLetter) && InClass(At(t + 1), kUpperLetter)) {
                Word(t);
            } else if (ch == '$') {
                LocationCounter(t);
            } else if (At(t + 1) == kQuote) {
                RadixConstant(t, ch);
            } else if (InClass(ch, kUpperLetter)) {
                Name(t);
            }
        }
    }
};

}  // namespace

bool IsPlainOperand(std::string_view text) {
    if (text.empty()) return false;
    const char first = text[0];
    if (InClass(first, kDecimalDigit)) {
        for (char c : text) {
            if (!InClass(c, kDecimalDigit)) return false;
        }
        return true;
    }
    if (!InClass(first, kUpperLetter)) return false;
    for (char c : text.substr(1)) {
        if (!InClass(c, kUpperFollow)) return false;
    }
    switch (text.size()) {
        case 2:
            return text != "OR";
        case 3:
            return text != "LOW" && text != "SHL" && text != "SHR" && text != "MOD" && text != "NOT" &&
                   text != "AND" && text != "XOR";
        case 4:
            return text != "HIGH";
        default:
            return true;
    }
}

void ConvertExpression(LineText& text) {
    if (text.Empty()) return;
    ExpressionScan{text}.Run();
}

}  // namespace zibrotan
