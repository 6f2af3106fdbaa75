// The translation loop copies whole lines straight into the room a buffering
// output sink lends, up to 32 bytes past each line's end, and falls back to
// the sink's own writes when the room runs short. Whatever the block size,
// the bytes must be those written through a plain sink. Under the address
// sanitizer a byte copied past the lent room is reported too: the lending
// sink's block is allocated at exactly its size.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/room_lending_output.h"
#include "test_support.h"

namespace zibrotan {
namespace {

using testing::StringSource;
using testing::TranslateSource;

std::string ThroughLentRoom(const std::string& source, Options options, size_t blockSize) {
    MemoryConsole console;
    std::string text;
    fuzzing::RoomLendingOutput output(text, blockSize);
    StringSource bytes(source);
    LineReader reader(bytes);
    Translator translator(console, output, options);
    translator.TranslateFile(reader);
    output.Finish();
    return text;
}

// Lines of every length a line can have, so that each length meets the
// 32-byte copies both whole and cut by the room's end; data lists, whose
// lines are written from buffers of their own; and faults, whose marker
// lines follow.
std::string LinesOfEveryLength() {
    std::string source;
    for (size_t n = 0; n <= 260; ++n) {
        source += std::string(n % 3 == 0 ? "; " : "\tMOV\tA,#1;") + std::string(n, 'x') + "\r\n";
        if (n % 37 == 0) source += "TAB:\tDB\t1,2,'text''s end',3,\"q\"\r\n";
        if (n % 41 == 0) source += "\tANP\t1\r\n";
    }
    return source;
}

std::string ReadExample(const char* name) {
    std::ifstream file(std::string(ZIBROTAN_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LentRoom, SameBytesAsThroughAPlainSinkForEveryBlockSize) {
    const struct {
        const char* id;
        std::string source;
    } kSources[] = {
        {"lines of every length", LinesOfEveryLength()},
        {"thermostat example", ReadExample("thermostat.asm")},
    };
    for (const auto& [id, source] : kSources) {
        ASSERT_GT(source.size(), 1000u) << id;
        for (const Options options : {Options{}, Options{false, true}}) {
            const std::string expected = TranslateSource(source, options).output;
            // Blocks too small for any line, about one line, several lines,
            // and the program's own.
            for (size_t blockSize = 1; blockSize <= 600; blockSize += blockSize < 80 ? 1 : 7) {
                SCOPED_TRACE(std::string(id) + (options.NoDataSize ? " /N" : "") + ", block of " +
                             std::to_string(blockSize));
                ASSERT_EQ(ThroughLentRoom(source, options, blockSize), expected);
            }
            EXPECT_EQ(ThroughLentRoom(source, options, 1 << 16), expected) << id;
        }
    }
}

}  // namespace
}  // namespace zibrotan
