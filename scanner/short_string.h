// Fixed-capacity text with 1-based positions: the one place where the
// truncation rules of every buffer live.
#pragma once

#include <cstring>
#include <string_view>

namespace zibrotan {

// Read just past the last character of a text that is being scanned.
inline constexpr char kEndMark = '\r';

template <int Capacity>
class ShortString {
    static_assert(Capacity >= 1 && Capacity <= 255);

public:
    static constexpr int kCapacity = Capacity;

    ShortString() = default;
    ShortString(std::string_view text) { Assign(text); }  // NOLINT(google-explicit-constructor)
    // Copies only the characters there are: buffers are copied per line.
    ShortString(const ShortString& other) { Assign(other.View()); }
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
    // runs off the end always stops, whether or not the text is full.
    char At(int pos) const { return pos >= 1 && pos <= length_ ? text_[pos - 1] : kEndMark; }

    // Applies f to every character in place.
    template <typename F>
    void Transform(F f) {
        for (int i = 0; i < length_; ++i) text_[i] = f(text_[i]);
    }

    // Overwrites one character; a position outside the text is not written.
    void Set(int pos, char c) {
        if (pos >= 1 && pos <= length_) text_[pos - 1] = c;
    }

    void Clear() { length_ = 0; }

    // Keeps the first Capacity characters of the text.
    void Assign(std::string_view text) {
        length_ = static_cast<int>(text.size() < Capacity ? text.size() : Capacity);
        if (length_ > 0) std::memcpy(text_, text.data(), static_cast<size_t>(length_));
    }

    // Appending to a full text loses what does not fit.
    void Append(std::string_view text) {
        const int room = Capacity - length_;
        const int size = text.size() < static_cast<size_t>(room) ? static_cast<int>(text.size()) : room;
        if (size > 0) std::memcpy(text_ + length_, text.data(), static_cast<size_t>(size));
        length_ += size;
    }
    void Append(char c) {
        if (length_ < Capacity) text_[length_++] = c;
    }

    // Replaces count characters at pos by text (a position past the end
    // appends): of the result the first Capacity characters are kept and the
    // rest is lost from the end. Insert and Delete are its two halves.
    void Replace(int pos, int count, std::string_view text) {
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
        if (insert > 0) std::memcpy(text_ + at, text.data(), static_cast<size_t>(insert));
        length_ = at + insert + tail;
    }

    void Insert(int pos, std::string_view text) { Replace(pos, 0, text); }

    // Deleting characters that are not there does nothing.
    void Delete(int pos, int count) {
        if (pos >= 1) Replace(pos, count, {});
    }

    bool operator==(std::string_view other) const { return View() == other; }

private:
    // Only the first length_ characters are ever read.
    char text_[Capacity];
    int length_ = 0;
};

using LineText = ShortString<255>;
using IdentText = ShortString<32>;

}  // namespace zibrotan
