// Large inputs through the built program: a million lines and a 50 MB line
// without any line end translate with the right counts and output, and the
// program's peak memory does not grow with the size of the input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string console;
    long peakKiB = 0;  // the child's own peak resident set
};

class LargeInput : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zibrotan-large-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes count copies of piece, in large blocks.
    void WriteRepeated(const std::string& name, const std::string& piece, size_t count) {
        std::ofstream file(dir_ / name, std::ios::binary);
        std::string block;
        for (size_t i = 0; i < count; ++i) {
            block += piece;
            if (block.size() >= (1u << 20)) {
                file << block;
                block.clear();
            }
        }
        file << block;
        ASSERT_TRUE(file.good());
    }

    // Runs the program in the temporary directory with no standard input and
    // the console captured in a file. A process forked from this one carries
    // this process's peak memory into its own, even across exec, so the
    // program is started by setsid, which forks it from its own small image
    // and exits without waiting; the program then passes to this process (a
    // subreaper), whose wait reports the program's own peak.
    Outcome Run(const std::vector<std::string>& args) {
        const fs::path consolePath = dir_ / "console.txt";
        EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const pid_t launcher = ::fork();
        if (launcher == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // The diagnostics are not looked at here; they must not flood the test log.
            const int err = ::open("/dev/null", O_WRONLY);
            if (::chdir(dir_.c_str()) != 0 || in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 ||
                ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
                ::_exit(126);
            }
            std::vector<char*> argv = {const_cast<char*>("setsid"), const_cast<char*>("-f"),
                                       const_cast<char*>(ZIBROTAN_EXE)};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execvp("setsid", argv.data());
            ::_exit(127);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(launcher, &status, 0), launcher);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "setsid could not start the program";

        // The launcher is reaped, so the one child left is the program.
        Outcome outcome;
        struct rusage usage {};
        if (::wait4(-1, &status, 0, &usage) > 0) {
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            outcome.peakKiB = usage.ru_maxrss;
        } else {
            ADD_FAILURE() << "the program was not adopted by the test process";
        }
        EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 0), 0);
        outcome.console = ReadFile("console.txt");
        return outcome;
    }

    std::string ReadFile(const std::string& name) {
        std::ifstream file(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

const std::string kHeader = "\t.PROC\tUPD7508\r\n\t.PROCSET DATASIZE\r\n";

// The end of a long console transcript, where the summary stands.
std::string Tail(const std::string& text) { return text.substr(text.size() > 2000 ? text.size() - 2000 : 0); }

std::string SummaryLine(size_t lines, size_t errors) {
    return "Source lines / errors: " + std::to_string(lines) + " / " + std::to_string(errors) + "\n";
}

// The large run may touch a little more of its fixed buffers than the small
// one, but nothing may grow with the input: 1 000 times the input must not
// come near 25 % more memory.
void ExpectFlatMemory(const Outcome& small, const Outcome& large) {
    ASSERT_GT(small.peakKiB, 0);
    EXPECT_LE(large.peakKiB, small.peakKiB + small.peakKiB / 4)
        << "peak memory grew from " << small.peakKiB << " KiB to " << large.peakKiB << " KiB";
}

// A block of 1 000 lines: 999 translated cleanly and one with fault 46,
// their line ends cycling through CR LF, CR and LF so that every kind of
// line end lands on the boundary between two reads somewhere in the file.
constexpr size_t kBlockLines = 1000;

std::string SourceBlock() {
    static const char* const kEnds[] = {"\r\n", "\r", "\n"};
    std::string block;
    for (size_t i = 0; i < kBlockLines; ++i) {
        block += i == kBlockLines - 1 ? "\tRT X" : "LOOP: LAI 0FH ; init";
        block += kEnds[i % 3];
    }
    return block;
}

std::string OutputBlock() {
    std::string block;
    for (size_t i = 0; i < kBlockLines - 1; ++i) block += "LOOP: MOVE.4 #16'F,A ; init\r\n";
    block += "\tRET X\r\n\t    ^ 46\r\n";
    return block;
}

TEST_F(LargeInput, MillionLinesKeepCountsOutputAndMemory) {
    const size_t smallBlocks = 1;
    const size_t largeBlocks = 1000;  // 1 000 000 lines
    WriteRepeated("SMALL.INP", SourceBlock(), smallBlocks);
    WriteRepeated("LARGE.INP", SourceBlock(), largeBlocks);

    const Outcome small = Run({"SMALL.INP", "SMALL.OUT"});
    const Outcome large = Run({"LARGE.INP", "LARGE.OUT"});

    ASSERT_EQ(small.exitCode, 0) << small.console;
    ASSERT_EQ(large.exitCode, 0) << Tail(large.console);
    const size_t lines = largeBlocks * kBlockLines;
    EXPECT_NE(large.console.find(SummaryLine(lines, largeBlocks)), std::string::npos) << Tail(large.console);
    EXPECT_NE(small.console.find(SummaryLine(kBlockLines, smallBlocks)), std::string::npos) << small.console;
    // One progress star after every hundredth line; no source line holds a star.
    EXPECT_EQ(std::count(large.console.begin(), large.console.end(), '*'), static_cast<long>(lines / 100));

    std::string expected = kHeader;
    for (size_t i = 0; i < largeBlocks; ++i) expected += OutputBlock();
    const std::string output = ReadFile("LARGE.OUT");
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected) << "the output of the million lines differs from the expected translation";

    ExpectFlatMemory(small, large);
}

// Only the first 255 characters of a line are read, and 254 kept; the rest of
// a line that never ends is passed over without being held anywhere.
TEST_F(LargeInput, FiftyMegabytesWithoutLineEnd) {
    const size_t largeSize = 50u << 20;
    WriteRepeated("SMALL.INP", "5", 5000);
    WriteRepeated("LARGE.INP", std::string(1 << 16, '5'), largeSize >> 16);
    ASSERT_EQ(fs::file_size(dir_ / "LARGE.INP"), largeSize);

    const Outcome small = Run({"SMALL.INP", "SMALL.OUT"});
    const Outcome large = Run({"LARGE.INP", "LARGE.OUT"});

    // A statement that begins with a digit: fault 46 at its first character.
    const std::string expected = kHeader + std::string(254, '5') + "\r\n^ 46\r\n";
    for (const auto& [outcome, name] : {std::pair{&small, "SMALL"}, std::pair{&large, "LARGE"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(outcome->exitCode, 0) << outcome->console;
        EXPECT_NE(outcome->console.find(std::string(254, '5') + "\n^ 46\n"), std::string::npos) << outcome->console;
        EXPECT_NE(outcome->console.find(SummaryLine(1, 1)), std::string::npos) << outcome->console;
        EXPECT_EQ(ReadFile(std::string(name) + ".OUT"), expected);
    }
    ExpectFlatMemory(small, large);
}

// The review page of a million lines keeps the memory as flat as the
// translation: its rows wait in scratch files, not in memory.
TEST_F(LargeInput, ReviewPageOfAMillionLinesInFlatMemory) {
    const size_t largeBlocks = 1000;
    WriteRepeated("SMALL.INP", SourceBlock(), 1);
    WriteRepeated("LARGE.INP", SourceBlock(), largeBlocks);

    const Outcome small = Run({"--report", "SMALL.HTML", "SMALL.INP", "SMALL.OUT"});
    const Outcome large = Run({"--report", "LARGE.HTML", "LARGE.INP", "LARGE.OUT"});
    ASSERT_EQ(small.exitCode, 0) << small.console;
    ASSERT_EQ(large.exitCode, 0) << Tail(large.console);

    // Every row, in order, under a summary that counts every faulty line.
    std::ifstream page(dir_ / "LARGE.HTML", std::ios::binary);
    std::string line;
    std::string last;
    size_t rows = 0;
    bool inOrder = true;
    bool summary = false;
    while (std::getline(page, line)) {
        last = line;
        if (line == "<tr><th>Faulty lines</th><td id=\"faulty\">1000</td></tr>") summary = true;
        if (!line.starts_with("<tr id=\"L")) continue;
        ++rows;
        inOrder = inOrder && line.starts_with("<tr id=\"L" + std::to_string(rows) + "\"");
    }
    EXPECT_EQ(rows, largeBlocks * kBlockLines);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(summary);
    EXPECT_EQ(last, "</html>");

    ExpectFlatMemory(small, large);
}

}  // namespace
