// Fixed-capacity text with 1-based positions: the one place where the
// truncation rules of every buffer live.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "scanner/char_classes.h"
#include "scanner/simd.h"

namespace zibrotan {

// Read just past the last character of a text that is being scanned.
inline constexpr char kEndMark = '\r';

#if defined(__GNUC__)
#define ZIBROTAN_ALWAYS_INLINE __attribute__((always_inline)) inline
#define ZIBROTAN_NOINLINE __attribute__((noinline))
#else
#define ZIBROTAN_ALWAYS_INLINE inline
#define ZIBROTAN_NOINLINE
#endif

namespace detail {

// Copies n bytes, reading and writing only those: lines and words are short,
// and a call to memcpy costs more than they do.
ZIBROTAN_ALWAYS_INLINE void CopyBytes(char* to, const char* from, size_t n) {
    if (n <= 16) {
        // Two moves that overlap in the middle cover every length.
        if (n >= 8) {
            std::uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + n - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + n - 8, &tail, 8);
        } else if (n >= 4) {
            std::uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + n - 4, &tail, 4);
        } else if (n != 0) {
            const char first = from[0], middle = from[n / 2], last = from[n - 1];
            to[0] = first;
            to[n / 2] = middle;
            to[n - 1] = last;
        }
    } else if (n <= 32) {
        struct Block {
            char bytes[16];
        };
        Block head, tail;
        std::memcpy(&head, from, 16);
        std::memcpy(&tail, from + n - 16, 16);
        std::memcpy(to, &head, 16);
        std::memcpy(to + n - 16, &tail, 16);
    } else {
        std::memmove(to, from, n);
    }
}

// Sixteen bytes of all ones, then sixteen of zeros: the sixteen from
// kKeepMask + 16 - n keep the first n bytes of a block.
inline constexpr unsigned char kKeepMask[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// UpperCase of eight bytes: "a" to "z" made upper case; every other byte
// stays.
constexpr std::uint64_t UpperCase8(std::uint64_t w) {
    const std::uint64_t low7 = w & (0x7F * kEveryByte);
    const std::uint64_t atLeastA = low7 + (0x80 - 'a') * kEveryByte;
    const std::uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * kEveryByte;
    const std::uint64_t lower = atLeastA & ~aboveZ & ~w & (0x80 * kEveryByte);
    return w ^ (lower >> 2);
}

}  // namespace detail

// A constant text of at most kCapacity characters kept with room after it:
// the 32 bytes from its start can always be read, so that an edit copies it
// as one block whatever its length.
class PaddedText {
public:
    static constexpr int kCapacity = 64;
    static constexpr int kReadable = 32;

    PaddedText() = default;
    explicit PaddedText(std::string_view text) {
        size_ = text.size() < kCapacity ? static_cast<int>(text.size()) : kCapacity;
        if (size_ > 0) std::memcpy(bytes_, text.data(), static_cast<size_t>(size_));
    }
    std::string_view View() const { return {bytes_, static_cast<size_t>(size_)}; }
    int Size() const { return size_; }
    const char* Data() const { return bytes_; }

private:
    char bytes_[kCapacity + kReadable] = {};
    int size_ = 0;
};

template <int Capacity>
class ShortString {
    static_assert(Capacity >= 1 && Capacity <= 255);

public:
    static constexpr int kCapacity = Capacity;
    // Room past the capacity. Every byte of the buffer after the text holds
    // the end mark, always: a scan stops there with no bounds test, and a
    // word of the text can be read whole (see Word8), and the tail of an
    // edit can be moved as one block (see Replace).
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
    ZIBROTAN_ALWAYS_INLINE std::string_view Slice(int pos, int count) const {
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
    ZIBROTAN_ALWAYS_INLINE char At(int pos) const {
        return static_cast<unsigned>(pos - 1) < static_cast<unsigned>(kBufferSize) ? text_[pos - 1] : kEndMark;
    }

    // The first position at or after pos whose character fails keep. keep
    // must be false for the end mark: the padding then ends every scan
    // inside the buffer.
    template <typename Keep>
    ZIBROTAN_ALWAYS_INLINE int SkipWhile(int pos, Keep keep) const {
        char stop;
        return SkipWhile(pos, keep, stop);
    }
    // The same, and the character it stopped on (At of the result) in stop.
    template <typename Keep>
    ZIBROTAN_ALWAYS_INLINE int SkipWhile(int pos, Keep keep, char& stop) const {
        if (static_cast<unsigned>(pos - 1) >= static_cast<unsigned>(kBufferSize)) {
            stop = kEndMark;
            return pos;
        }
        const char* p = text_ + pos - 1;
        while (keep(*p)) ++p;
        stop = *p;
        return static_cast<int>(p - text_) + 1;
    }

    // The identifier at pos (a letter, then letters, digits, "?" and "_"; none
    // when pos holds no letter): its first WordCapacity characters go to
    // word, "a" to "z" made upper case. Returns the position after it, and
    // the character there in stop. One read of sixteen characters finds and
    // converts an identifier of up to fifteen.
    template <int WordCapacity>
    ZIBROTAN_ALWAYS_INLINE int TakeIdentifier(int pos, ShortString<WordCapacity>& word, char& stop) const {
#if defined(ZIBROTAN_SSE2)
        static_assert(WordCapacity >= 16 && ShortString<WordCapacity>::kBufferSize >= 16);
        if (static_cast<unsigned>(pos - 1) <= static_cast<unsigned>(kBufferSize - 16)) {
            const char* p = text_ + pos - 1;
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i lower = detail::InRange16(bytes, 'a', 'z');
            const __m128i letter = _mm_or_si128(lower, detail::InRange16(bytes, 'A', 'Z'));
            const __m128i follow =
                _mm_or_si128(_mm_or_si128(letter, detail::InRange16(bytes, '0', '9')),
                             _mm_or_si128(detail::Equal16(bytes, '?'), detail::Equal16(bytes, '_')));
            // The first character that does not follow ends it; a first
            // character that is no letter ends it at once.
            const unsigned ends = (~static_cast<unsigned>(_mm_movemask_epi8(follow)) & 0xFFFFu) |
                                  (~static_cast<unsigned>(_mm_movemask_epi8(letter)) & 1u);
            const int count = __builtin_ctz(ends | 0x10000u);
            if (count < 16) {
                // The sixteen upper-cased, then sixteen end marks from the
                // identifier's end over what came in after it.
                static_assert(ShortString<WordCapacity>::kBufferSize >= 32);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(word.text_), detail::UpperCase16(bytes));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(word.text_ + count), _mm_set1_epi8(kEndMark));
                if (word.length_ > 16) std::memset(word.text_ + 16, kEndMark, static_cast<size_t>(word.length_ - 16));
                word.length_ = count;
                stop = p[count];
                return pos + count;
            }
        }
#endif
        int end = pos;
        stop = At(pos);
        if (InClass(stop, kIdentLead)) end = SkipWhile(pos + 1, [](char c) { return InClass(c, kIdentFollow); }, stop);
        word.AssignUpperCase(*this, pos, end - pos);
        return end;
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
    ZIBROTAN_ALWAYS_INLINE void AssignUpperCase(const ShortString<FromCapacity>& from, int pos, int count) {
        if (pos >= 1 && count >= 1 && count <= 16 && count <= from.length_ - pos + 1) {
            // A short word inside from's text, sixteen bytes at once: from's
            // padding and this buffer's make room for them; what lies past
            // count becomes end marks.
            static_assert(ShortString<FromCapacity>::kPadding >= 16 && kBufferSize >= 16 && Capacity >= 16);
            const char* text = from.text_ + pos - 1;
#if defined(ZIBROTAN_SSE2)
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
            // Sixteen end marks from count on cover what came in after it.
            static_assert(kBufferSize >= 32);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(text_), detail::UpperCase16(bytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(text_ + count), _mm_set1_epi8(kEndMark));
#else
            std::uint64_t word[2];
            std::memcpy(word, text, 16);
            for (int i = 0; i < 2; ++i) {
                std::uint64_t mask;
                std::memcpy(&mask, detail::kKeepMask + 16 - count + 8 * i, 8);
                word[i] = (detail::UpperCase8(word[i]) & mask) | (kEndMark * detail::kEveryByte & ~mask);
            }
            std::memcpy(text_, word, 16);
#endif
            if (length_ > 16) std::memset(text_ + 16, kEndMark, static_cast<size_t>(length_ - 16));
            length_ = count;
            return;
        }
        AssignUpperCaseLong(from.Slice(pos, count));
    }

    // Applies f to every character in place.
    template <typename F>
    ZIBROTAN_ALWAYS_INLINE void Transform(F f) {
        for (int i = 0; i < length_; ++i) text_[i] = f(text_[i]);
    }

    // Overwrites one character; a position outside the text is not written.
    ZIBROTAN_ALWAYS_INLINE void Set(int pos, char c) {
        if (pos >= 1 && pos <= length_) text_[pos - 1] = c;
    }

    ZIBROTAN_ALWAYS_INLINE void Clear() { Cut(0); }

    // Keeps the first Capacity characters of the text.
    ZIBROTAN_ALWAYS_INLINE void Assign(std::string_view text) {
        const int size = static_cast<int>(text.size() < Capacity ? text.size() : Capacity);
        detail::CopyBytes(text_, text.data(), static_cast<size_t>(size));
        if (size >= length_) {
            length_ = size;
        } else {
            Cut(size);
        }
    }

    // Assign(text) then Append(last), in one pass: the end marks the old
    // text leaves are put back once.
    ZIBROTAN_ALWAYS_INLINE void AssignWithLast(std::string_view text, char last) {
        int size = static_cast<int>(text.size() < Capacity ? text.size() : Capacity);
        detail::CopyBytes(text_, text.data(), static_cast<size_t>(size));
        if (size < Capacity) text_[size++] = last;
        if (size < length_) {
            Cut(size);
        } else {
            length_ = size;
        }
    }

    // Appending to a full text loses what does not fit.
    ZIBROTAN_ALWAYS_INLINE void Append(std::string_view text) {
        const int room = Capacity - length_;
        const int size = text.size() < static_cast<size_t>(room) ? static_cast<int>(text.size()) : room;
        detail::CopyBytes(text_ + length_, text.data(), static_cast<size_t>(size));
        length_ += size;
    }
    ZIBROTAN_ALWAYS_INLINE void Append(char c) {
        if (length_ < Capacity) text_[length_++] = c;
    }

    // Replaces count characters at pos by text (a position past the end
    // appends): of the result the first Capacity characters are kept and the
    // rest is lost from the end. Insert and Delete are its two halves.
    // Returns the characters inserted less those deleted, as the edit cut
    // them; what fell off the end is not counted.
    ZIBROTAN_ALWAYS_INLINE int Replace(int pos, int count, std::string_view text) {
        const int at = pos - 1;
        const int insert = static_cast<int>(text.size() <= 32 ? text.size() : 33);
        if (insert <= 32 && EditFitsBlock(at, count, insert)) {
            // The common edit, with a short text put in. The tail moves as
            // one block of 32 bytes: past the new end that block brings only
            // end marks, and it covers every character of the old text that
            // is freed.
            MoveTail<32>(at, count, text);
            length_ += insert - count;
            return insert - count;
        }
        return ReplaceClamped(pos, count, text);
    }

    // The same for a padded text: a short one is copied as one block.
    ZIBROTAN_ALWAYS_INLINE int Replace(int pos, int count, const PaddedText& text) {
        const int at = pos - 1;
        const int insert = text.Size();
        if (insert <= 32 && EditFitsBlock(at, count, insert)) {
            // The text's block is put at at, and the tail's block after the
            // text covers what of it lies past the text.
            char moved[32];
            std::memcpy(moved, text_ + at + count, 32);
            std::memcpy(text_ + at, text.Data(), 32);
            std::memcpy(text_ + at + insert, moved, 32);
            length_ += insert - count;
            return insert - count;
        }
        return ReplaceClamped(pos, count, text.View());
    }

    ZIBROTAN_ALWAYS_INLINE void Insert(int pos, std::string_view text) { Replace(pos, 0, text); }

    // Puts before at pos and after behind the count characters from pos,
    // which stay as they are: the two inserts of Replace, in one move of
    // what follows when nothing is cut. Returns the characters inserted, as
    // the edits cut them.
    int Surround(int pos, int count, const PaddedText& before, const PaddedText& after) {
        const int at = pos - 1;
        const int added = before.Size() + after.Size();
        // As an edit, the count characters replaced by themselves with the
        // texts around them.
        if (count <= 32 && added <= 32 && EditFitsBlock(at, count, count + added)) {
            // The characters from at on and those after them, 32 bytes each,
            // move apart; only end marks come in past the new end. Each
            // text goes in as a block of 32, and the block put after it
            // covers what of it lies past the text.
            char middle[32], tail[32];
            std::memcpy(middle, text_ + at, 32);
            std::memcpy(tail, text_ + at + count, 32);
            std::memcpy(text_ + at, before.Data(), 32);
            std::memcpy(text_ + at + before.Size(), middle, 32);
            char* end = text_ + at + before.Size() + count;
            std::memcpy(end, after.Data(), 32);
            std::memcpy(end + after.Size(), tail, 32);
            length_ += added;
            return added;
        }
        const int inserted = Replace(pos + count, 0, after.View());
        return inserted + Replace(pos, 0, before.View());
    }

    // Deleting characters that are not there does nothing.
    ZIBROTAN_ALWAYS_INLINE void Delete(int pos, int count) {
        if (pos >= 1) Replace(pos, count, std::string_view());
    }

    // Replaces count characters at pos by before, middle and after one after
    // the other: Replace with the three joined, of which the first Capacity
    // characters count. Returns what Replace returns.
    ZIBROTAN_ALWAYS_INLINE int ReplaceSurrounded(int pos, int count, const PaddedText& before, const ShortString& middle,
                                                 const PaddedText& after) {
        const int at = pos - 1;
        const int b = before.Size(), m = middle.length_, a = after.Size();
        const int insert = b + m + a;
        // Each piece shorter than a block: none of the three has a bit of 32
        // or above.
        if (((b | m | a) & ~31) == 0 && EditFitsBlock(at, count, insert)) {
            // Nothing is cut: as in Replace, the tail moves as one block of
            // 32 bytes, and each piece goes in as one block that the next
            // one covers where it is shorter.
            char tail[32];
            std::memcpy(tail, text_ + at + count, 32);
            char* to = text_ + at;
            std::memcpy(to, before.Data(), 32);
            std::memcpy(to + b, middle.text_, 32);
            std::memcpy(to + b + m, after.Data(), 32);
            std::memcpy(to + insert, tail, 32);
            length_ += insert - count;
            return insert - count;
        }
        ShortString joined(before.View());
        joined.Append(middle.View());
        joined.Append(after.View());
        return Replace(pos, count, joined.View());
    }

    // Tabs made blanks, then the blanks at the end cut.
    ZIBROTAN_ALWAYS_INLINE void TabsToBlanksTrimmed() {
        int length = length_;
#if defined(ZIBROTAN_SSE2)
        if (length <= 16) {
            // The whole text in one block: the end marks after it are no
            // tab and no blank.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_));
            const __m128i tab = detail::Equal16(bytes, '\t');
            const __m128i blanks = _mm_or_si128(tab, detail::Equal16(bytes, ' '));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(text_),
                             _mm_or_si128(_mm_andnot_si128(tab, bytes), _mm_and_si128(tab, _mm_set1_epi8(' '))));
            // The last character that is no blank ends the text.
            const unsigned kept = ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) & ((1u << length) - 1u);
            const int end = kept == 0 ? 0 : 32 - __builtin_clz(kept);
            if (end < length) Cut(end);
            return;
        }
#endif
        for (int i = 0; i < length; ++i) {
            if (text_[i] == '\t') text_[i] = ' ';
        }
        while (length > 0 && text_[length - 1] == ' ') --length;
        if (length < length_) Cut(length);
    }

private:
    template <int>
    friend class ShortString;

    // Whether replacing count characters at at (0-based) by insert
    // characters is the fast edit: inside the text, nothing cut, and the
    // tail together with the characters the edit frees no longer than the
    // padding, so that it moves as one block of 32 bytes. Whether each piece
    // put in can be copied as a block is the caller's test.
    ZIBROTAN_ALWAYS_INLINE bool EditFitsBlock(int at, int count, int insert) const {
#if defined(__GNUC__)
        // Every operation keeps this; said here so that the compiler knows
        // the moved blocks stay inside the buffer.
        if (length_ > Capacity) __builtin_unreachable();
#endif
        return at >= 0 && count >= 0 && count <= length_ - at && length_ - count + insert <= Capacity &&
               length_ - at - (insert < count ? insert : count) <= 32;
    }

    // The block of Size bytes at at + count moved to at + text.size(), and
    // text put at at. Both blocks lie inside the buffer: at + count and
    // at + text.size() are at most Capacity.
    template <int Size>
    ZIBROTAN_ALWAYS_INLINE void MoveTail(int at, int count, std::string_view text) {
        static_assert(Size <= kPadding);
        char moved[Size];
        std::memcpy(moved, text_ + at + count, Size);
        detail::CopyBytes(text_ + at, text.data(), text.size());
        std::memcpy(text_ + at + text.size(), moved, Size);
    }

    // AssignUpperCase for texts that are empty or longer than sixteen.
    ZIBROTAN_NOINLINE void AssignUpperCaseLong(std::string_view text) {
        Assign(text);
        Transform(UpperCase);
    }

    // Replace for every other edit: clamps, cuts, and moves any tail.
    ZIBROTAN_NOINLINE int ReplaceClamped(int pos, int count, std::string_view text) {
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
            std::memmove(text_ + at + insert, text_ + at + count, static_cast<size_t>(tail));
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

    // Shortens the text to length characters; the freed bytes become end marks.
    ZIBROTAN_ALWAYS_INLINE void Cut(int length) {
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
