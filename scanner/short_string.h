// Fixed-capacity text with 1-based positions: the one place where the
// truncation rules of every buffer live.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zibrotan {

// Read just past the last character of a text that is being scanned.
inline constexpr char kEndMark = '\r';

namespace detail {

// Copies n bytes, reading and writing only those: lines and words are short,
// and a call to memcpy costs more than they do.
inline void CopyBytes(char* to, const char* from, size_t n) {
    struct Block {
        char bytes[16];
    };
    if (n > 16 && n <= 32) {
        Block head, tail;
        std::memcpy(&head, from, 16);
        std::memcpy(&tail, from + n - 16, 16);
        std::memcpy(to, &head, 16);
        std::memcpy(to + n - 16, &tail, 16);
    } else if (n >= 8 && n <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memmove(to, from, n);
    }
}

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// "a" to "z" of eight bytes made upper case; every other byte stays.
constexpr std::uint64_t UpperCase8(std::uint64_t w) {
    const std::uint64_t low7 = w & (0x7F * kEveryByte);
    const std::uint64_t atLeastA = low7 + (0x80 - 'a') * kEveryByte;
    const std::uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * kEveryByte;
    const std::uint64_t lower = atLeastA & ~aboveZ & ~w & (0x80 * kEveryByte);
    return w ^ (lower >> 2);
}

}  // namespace detail

template <int Capacity>
class ShortString {
    static_assert(Capacity >= 1 && Capacity <= 255);

public:
    static constexpr int kCapacity = Capacity;
    // Room past the capacity. Every byte of the buffer after the text holds
    // the end mark, always: a scan stops there with no bounds test, and a
    // word of the text can be read whole (see Word8).
    static constexpr int kPadding = 32;
    static constexpr int kBufferSize = Capacity + kPadding;

    ShortString() { std::memset(text_, kEndMark, sizeof text_); }
    ShortString(std::string_view text) : ShortString() { Assign(text); }  // NOLINT(google-explicit-constructor)
    // Copies only the characters there are: buffers are copied per line.
    ShortString(const ShortString& other) : ShortString() { Assign(other.View()); }
    ShortString& operator=(const ShortString& other) {
        if (this != &other) Assign(other.View());
        return *this;
    }

    int Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    std::string_view View() const { return {text_, static_cast<size_t>(length_)}; }

    // The characters from pos on, at most count of them; positions outside
    // the text contribute nothing.
    std::string_view Slice(int pos, int count) const {
        if (pos < 1) {
            count += pos - 1;
            pos = 1;
        }
        if (pos > length_ || count <= 0) return {};
        if (count > length_ - pos + 1) count = length_ - pos + 1;
        return {text_ + pos - 1, static_cast<size_t>(count)};
    }

    // Every position outside the text reads as the end mark, so a scan that
    // runs off the end always stops, whether or not the text is full. Inside
    // the buffer that is the padding's doing; only positions outside the
    // buffer need the test.
    char At(int pos) const {
        return static_cast<unsigned>(pos - 1) < static_cast<unsigned>(kBufferSize) ? text_[pos - 1] : kEndMark;
    }

    // The first position at or after pos whose character fails keep. keep
    // must be false for the end mark: the padding then ends every scan
    // inside the buffer.
    template <typename Keep>
    int SkipWhile(int pos, Keep keep) const {
        if (static_cast<unsigned>(pos - 1) >= static_cast<unsigned>(kBufferSize)) return pos;
        const char* p = text_ + pos - 1;
        while (keep(*p)) ++p;
        return static_cast<int>(p - text_) + 1;
    }

    // The eight bytes from position 1, the end marks after a shorter text
    // included: a whole short word as one number.
    std::uint64_t Word8() const {
        std::uint64_t word;
        std::memcpy(&word, text_, sizeof word);
        return word;
    }

    // Keeps the first Capacity of the count characters of from at pos
    // (clamped as Slice clamps), "a" to "z" made upper case.
    template <int FromCapacity>
    void AssignUpperCase(const ShortString<FromCapacity>& from, int pos, int count) {
        const std::string_view text = from.Slice(pos, count);
        const int size = static_cast<int>(text.size() < Capacity ? text.size() : Capacity);
        if constexpr (std::endian::native == std::endian::little) {
            if (size == 0) {
                Clear();
                return;
            }
            if (size <= 16) {
                // Sixteen bytes at once: from's padding and this buffer's
                // make room for them; what lies past size becomes end marks.
                static_assert(ShortString<FromCapacity>::kPadding >= 16 && kBufferSize >= 16);
                std::uint64_t word[2];
                std::memcpy(word, text.data(), 16);
                for (int i = 0; i < 2; ++i) {
                    const int keep = size - 8 * i;
                    const std::uint64_t mask = keep >= 8 ? ~std::uint64_t{0}
                                               : keep <= 0 ? 0
                                                           : (std::uint64_t{1} << (8 * keep)) - 1;
                    word[i] = (detail::UpperCase8(word[i]) & mask) | (kEndMark * detail::kEveryByte & ~mask);
                }
                std::memcpy(text_, word, 16);
                if (length_ > 16) std::memset(text_ + 16, kEndMark, static_cast<size_t>(length_ - 16));
                length_ = size;
                return;
            }
        }
        Assign(text);
        Transform([](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    }

    // Applies f to every character in place.
    template <typename F>
    void Transform(F f) {
        for (int i = 0; i < length_; ++i) text_[i] = f(text_[i]);
    }

    // Overwrites one character; a position outside the text is not written.
    void Set(int pos, char c) {
        if (pos >= 1 && pos <= length_) text_[pos - 1] = c;
    }

    void Clear() { Cut(0); }

    // Keeps the first Capacity characters of the text.
    void Assign(std::string_view text) {
        const int size = static_cast<int>(text.size() < Capacity ? text.size() : Capacity);
        detail::CopyBytes(text_, text.data(), static_cast<size_t>(size));
        if (size >= length_) {
            length_ = size;
        } else {
            Cut(size);
        }
    }

    // Appending to a full text loses what does not fit.
    void Append(std::string_view text) {
        const int room = Capacity - length_;
        const int size = text.size() < static_cast<size_t>(room) ? static_cast<int>(text.size()) : room;
        detail::CopyBytes(text_ + length_, text.data(), static_cast<size_t>(size));
        length_ += size;
    }
    void Append(char c) {
        if (length_ < Capacity) text_[length_++] = c;
    }

    // Replaces count characters at pos by text (a position past the end
    // appends): of the result the first Capacity characters are kept and the
    // rest is lost from the end. Insert and Delete are its two halves.
    // Returns the characters inserted less those deleted, as the edit cut
    // them; what fell off the end is not counted.
    int Replace(int pos, int count, std::string_view text) {
        if (pos < 1) pos = 1;
        if (pos > length_ + 1) pos = length_ + 1;
        const int at = pos - 1;
        if (count < 0) count = 0;
        if (count > length_ - at) count = length_ - at;
        const int room = Capacity - at;
        const int insert = text.size() < static_cast<size_t>(room) ? static_cast<int>(text.size()) : room;
        int tail = length_ - at - count;
        if (tail > room - insert) tail = room - insert;
        if (insert != count && tail > 0) {
            if (length_ - at <= 32 && length_ - count + insert <= Capacity) {
                // The tail and the end marks after it, 32 bytes, moved at
                // once when nothing is cut: both places lie inside the
                // buffer, and past the new end only end marks are left.
                char moved[32];
                std::memcpy(moved, text_ + at + count, 32);
                std::memcpy(text_ + at + insert, moved, 32);
            } else {
                std::memmove(text_ + at + insert, text_ + at + count, static_cast<size_t>(tail));
            }
        }
        detail::CopyBytes(text_ + at, text.data(), static_cast<size_t>(insert));
        const int length = at + insert + tail;
        if (length >= length_) {
            length_ = length;
        } else {
            Cut(length);
        }
        return insert - count;
    }

    void Insert(int pos, std::string_view text) { Replace(pos, 0, text); }

    // Deleting characters that are not there does nothing.
    void Delete(int pos, int count) {
        if (pos >= 1) Replace(pos, count, {});
    }

    bool operator==(std::string_view other) const { return View() == other; }

private:
    template <int>
    friend class ShortString;

    // Shortens the text to length characters; the freed bytes become end marks.
    void Cut(int length) {
        if (length_ - length <= 32) {
            // 32 end marks at once; those past the old length were end marks already.
            char marks[32];
            std::memset(marks, kEndMark, sizeof marks);
            std::memcpy(text_ + length, marks, sizeof marks);
        } else {
            std::memset(text_ + length, kEndMark, static_cast<size_t>(length_ - length));
        }
        length_ = length;
    }

    // The text, then end marks up to the end of the buffer.
    char text_[kBufferSize];
    int length_ = 0;
};

using LineText = ShortString<255>;
using IdentText = ShortString<32>;

}  // namespace zibrotan
