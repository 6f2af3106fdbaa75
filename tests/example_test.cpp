// The example program against its expected translations, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zibrotan::testing {
namespace {

std::string ReadExample(const std::string& name) {
    const std::string path = std::string(ZIBROTAN_EXAMPLES_DIR) + "/" + name;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SplitAtCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Byte for byte; on a difference, names the first output line that differs.
void ExpectSameBytes(const std::string& actual, const std::string& golden) {
    if (actual == golden) return;
    const std::vector<std::string> a = SplitAtCrLf(actual);
    const std::vector<std::string> g = SplitAtCrLf(golden);
    for (size_t i = 0; i < a.size() && i < g.size(); ++i) {
        if (a[i] != g[i]) {
            ADD_FAILURE() << "output line " << i + 1 << "\n  actual:   " << ::testing::PrintToString(a[i])
                          << "\n  expected: " << ::testing::PrintToString(g[i]);
            return;
        }
    }
    ADD_FAILURE() << "output has " << a.size() << " lines, expected " << g.size()
                  << " (or differs only in its line ends)";
}

class ThermostatExample : public ::testing::Test {
protected:
    const std::string source = ReadExample("thermostat.asm");
    // Five lines of the example are wrong on purpose.
    static constexpr std::uint64_t kLines = 400;
    static constexpr std::uint64_t kErrors = 5;
};

TEST_F(ThermostatExample, TranslatesToTheGoldenFile) {
    const Result result = TranslateSource(source);
    ExpectSameBytes(result.output, ReadExample("thermostat.cal"));
    EXPECT_EQ(result.lines, kLines);
    EXPECT_EQ(result.errors, kErrors);
}

TEST_F(ThermostatExample, TranslatesWithoutDataSizesToTheGoldenFile) {
    const Result result = TranslateSource(source, Options{false, true});
    ExpectSameBytes(result.output, ReadExample("thermostat_nodatasize.cal"));
    EXPECT_EQ(result.lines, kLines);
    EXPECT_EQ(result.errors, kErrors);
}

// Reading in small pieces splits line ends between two reads; the output
// must not change.
TEST_F(ThermostatExample, ReadInSmallPiecesGivesTheSameOutput) {
    ExpectSameBytes(TranslateSource(source, Options{}, 7).output, ReadExample("thermostat.cal"));
}

// The console shows each fault once, as it is found: the line and a caret
// line ending in the code. Progress stars stand after lines 100, 200, 300
// and 400, the first three together until the first fault report.
TEST_F(ThermostatExample, ConsoleReportsEachFaultOnce) {
    const Result result = TranslateSource(source);
    std::istringstream console(result.console);
    std::vector<std::string> codes;
    for (std::string line; std::getline(console, line);) {
        const size_t caret = line.rfind("^ ");
        if (caret != std::string::npos && line.find_first_not_of(" \t") == caret)
            codes.push_back(line.substr(caret + 2));
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"46", "42", "46", "46", "2"}));
    EXPECT_EQ(result.console.rfind("***\n", 0), 0u) << result.console;
    ASSERT_FALSE(result.console.empty());
    EXPECT_EQ(result.console.back(), '*') << result.console;
}

}  // namespace
}  // namespace zibrotan::testing
