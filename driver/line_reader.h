// Reads NEC source lines from a byte stream through one large buffer.
// A line ends at CR, CR LF or a lone LF; a Ctrl-Z or the end of the data
// ends the input. Of a longer line the first 255 characters are kept.
#pragma once

#include <cstddef>
#include <string_view>

namespace zibrotan {

// Ends the input wherever it stands.
inline constexpr char kCtrlZ = 26;

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to capacity bytes; 0 means the end of the data. A failure is
    // raised by the source itself, never returned as an end.
    virtual size_t Read(char* buffer, size_t capacity) = 0;
};

class LineReader {
public:
    static constexpr size_t kMaxLine = 255;

    explicit LineReader(ByteSource& source) : source_(source) {}

    // True at the end of the data or at a Ctrl-Z.
    bool AtEnd() { return pos_ < length_ ? buffer_[pos_] == kCtrlZ : !Fill() || buffer_[pos_] == kCtrlZ; }
    // The next line without its line end (at most 255 characters); valid
    // until the next call. Only called while !AtEnd().
    std::string_view ReadLine();

private:
    bool Fill();  // false at the end of the data

    ByteSource& source_;
    size_t pos_ = 0;
    size_t length_ = 0;
    bool ended_ = false;
    char line_[kMaxLine];
    char buffer_[1 << 16];
};

}  // namespace zibrotan
