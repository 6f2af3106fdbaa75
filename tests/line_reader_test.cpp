/*
 * Feeds byte strings to LineReader through a StringSource that hands them out a chosen number of
 * bytes per read, and compares the lines read back with a table. ReadAll calls AtEnd and ReadLine
 * in turn, copying each returned view into a string, until the reader reports the end. The Framing
 * rows pin CR, LF and CR LF line ends, the 255-character cut and the Ctrl-Z end mark under four
 * chunk sizes, and a second test sends more bytes than two 65 536-byte reads.
 */
#include "translation/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace zibrotan {
namespace {

using testing::StringSource;

// The loop stops once one line more than limit has been read, so a reader whose AtEnd never turns
// true gives limit+1 lines and a failed comparison instead of a hung test.
std::vector<std::string> ReadAll(const std::string& bytes, size_t chunk, size_t limit = 100) {
    StringSource source(bytes, chunk);
    LineReader reader(source);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) {
        const std::string_view line = reader.ReadLine();
        lines.emplace_back(line);
        if (lines.size() > limit) break;  // a reader that never ends
    }
    EXPECT_TRUE(reader.AtEnd());  // the end stays the end
    return lines;
}

TEST(LineReader, Framing) {
    struct Row {
        const char* id;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Two letters make a wrong cut visible: the kept 255 characters must be the 200 a's and
    // exactly 55 b's.
    const std::string long300 = std::string(200, 'a') + std::string(100, 'b');
    const std::string first255 = long300.substr(0, 255);
    const std::string ctrlZ = "\x1a";
    const Row rows[] = {
        {"CR", "A\rB\r", {"A", "B"}},
        {"CR LF", "A\r\nB\r\n", {"A", "B"}},
        {"lone LF", "A\nB\n", {"A", "B"}},
        {"LF CR is two line ends", "A\n\rB", {"A", "", "B"}},
        {"CR CR LF is two line ends", "A\r\r\nB", {"A", "", "B"}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"empty input", "", {}},
        {"missing last line end", "A\r\nB", {"A", "B"}},
        {"Ctrl-Z at the start", ctrlZ + "A\r\n", {}},
        {"Ctrl-Z at a line start", "A\r\n" + ctrlZ + "B\r\n", {"A"}},
        {"Ctrl-Z inside a line", "A\r\nB" + ctrlZ + "C\r\nD\r\n", {"A", "B"}},
        {"Ctrl-Z after the last line end", "NOP\r\n" + ctrlZ, {"NOP"}},
        {"Ctrl-Z between CR and LF", "A\r" + ctrlZ + "\nB", {"A"}},
        {"NUL, control and high bytes pass",
         std::string("A\0B\x80\xff\f\t\x1b", 9) + "\r\n",
         {std::string("A\0B\x80\xff\f\t\x1b", 9)}},
        {"longer line keeps 255", long300 + "\r\nB", {first255, "B"}},
        {"exactly 255", first255 + "\nB", {first255, "B"}},
        {"Ctrl-Z past the 255th character", long300 + ctrlZ + "B\r\n", {first255}},
        {"long line without line end", long300, {first255}},
    };
    // Chunk sizes 1 and 2 make every line end straddle two reads somewhere.
    for (const size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{1} << 16}) {
        // Every row is read again under each chunk size, so the framing must not depend on where a
        // read boundary falls.
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.id) + ", chunk " + std::to_string(chunk));
            EXPECT_EQ(ReadAll(row.bytes, chunk), row.lines);
        }
    }
}

// More data than the reader's buffer holds: lines across buffer refills
// arrive whole and in order.
TEST(LineReader, InputLargerThanItsBuffer) {
    std::string bytes;
    std::vector<std::string> expected;
    // i % 3 cycles the line end through CR LF, LF and CR, so all three meet read boundaries.
    for (int i = 0; i < 30000; ++i) {
        expected.push_back("LINE " + std::to_string(i));
        bytes += expected.back() + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    }
    ASSERT_GT(bytes.size(), size_t{2} << 16);
    for (const size_t chunk : {size_t{1000}, size_t{1} << 16}) {
        SCOPED_TRACE(chunk);
        // The limit equals the expected count, so a reader that runs on past the 30 000 lines
        // stops at 30 001 and fails.
        EXPECT_EQ(ReadAll(bytes, chunk, expected.size()), expected);
    }
}

}  // namespace
}  // namespace zibrotan
