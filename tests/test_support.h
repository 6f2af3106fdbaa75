// A source in memory, and translations of it into memory, for driving the
// core without files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory_sinks.h"
#include "core/observer.h"
#include "core/sinks.h"
#include "translation/line_reader.h"
#include "translation/memory_source.h"
#include "translation/translator.h"

namespace zibrotan::testing {

// The bytes of a string of its own, handed out in pieces of at most
// `chunk`, so that line ends that straddle two reads are exercised.
class StringSource : public ByteSource {
public:
    explicit StringSource(std::string bytes, size_t chunk = 1 << 16)
        : bytes_(std::move(bytes)), source_(bytes_, chunk) {}
    size_t Read(char* buffer, size_t capacity) override { return source_.Read(buffer, capacity); }

private:
    std::string bytes_;  // before source_, which views it
    MemorySource source_;
};

struct Result {
    std::string output;   // the whole CALM output, CR LF line ends
    std::string console;  // everything written to the console
    std::uint64_t lines = 0;
    std::uint64_t errors = 0;
};

inline Result TranslateSource(const std::string& source, Options options = {}, size_t chunk = 1 << 16) {
    MemoryConsole console;
    MemoryOutput output;
    StringSource bytes(source, chunk);
    LineReader reader(bytes);
    Translator translator(console, output, options);
    translator.TranslateFile(reader);
    return {output.Text(), console.Text(), translator.LineCount(), translator.ErrorCount()};
}

// The output lines after the two header lines, without their CR LF.
inline std::vector<std::string> BodyLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(output.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(output.substr(start, end - start));
        start = end + 2;
    }
    if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

// Translates one NEC line and returns the lines written for it.
inline std::vector<std::string> TranslateOneLine(const std::string& line, Options options = {}) {
    return BodyLines(TranslateSource(line + "\r\n", options).output);
}

// One NEC line, every output line written for it (marker lines included)
// and the code of its fault, 0 for none.
struct LineCase {
    const char* id;
    std::string line;
    std::vector<std::string> expected;
    int fault = 0;
};

// For lines whose texts carry no data size: each row must come out the same
// with and without "/N", with at most its one fault shown on the console.
inline void ExpectSameUnderBothSizes(const std::vector<LineCase>& rows) {
    for (const LineCase& row : rows) {
        for (const bool noDataSize : {false, true}) {
            SCOPED_TRACE(std::string(row.id) + (noDataSize ? " /N" : ""));
            const Result result = TranslateSource(row.line + "\r\n", Options{false, noDataSize});
            EXPECT_EQ(BodyLines(result.output), row.expected);
            EXPECT_EQ(result.errors, row.fault == 0 ? 0u : 1u);
            if (row.fault != 0) {
                EXPECT_NE(result.console.find("^ " + std::to_string(row.fault) + "\n"), std::string::npos)
                    << result.console;
            }
        }
    }
}

}  // namespace zibrotan::testing
