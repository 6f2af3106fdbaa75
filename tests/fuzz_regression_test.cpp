// Inputs the fuzz target once found faults with, and its seed corpus, checked
// against every invariant the fuzz target checks. Sanitizer reports show up
// only in the sanitizer build; the invariants are checked in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/translation_invariants.h"

namespace zibrotan {
namespace {

struct Finding {
    const char* id;
    std::string bytes;
};

const Finding kFindings[] = {
    // An empty operand (at the end of the line) was copied from the null
    // pointer of an empty slice: undefined behaviour in memcpy.
    {"operand missing after the mnemonic", "DI"},
    {"second operand of the port and mask form missing", "\tANP\t1\r\n"},
    // A correct report of fault 42 past the end of a line that the grown
    // mnemonic pushed beyond its capacity was taken for a misplaced caret.
    {"missing comma looked for past the cut line", "ANP" + std::string(251, ' ') + "\r\n"},
};

TEST(FuzzRegression, PastFindingsKeepEveryInvariant) {
    for (const Finding& finding : kFindings) {
        SCOPED_TRACE(finding.id);
        EXPECT_EQ(fuzzing::CheckAllInvariants(finding.bytes), "");
    }
}

TEST(FuzzRegression, SeedCorpusKeepsEveryInvariant) {
    namespace fs = std::filesystem;
    const fs::path examples = ZIBROTAN_EXAMPLES_DIR;
    int files = 0;
    for (const fs::path& dir : {examples, examples.parent_path() / "fuzz" / "corpus"}) {
        int filesHere = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            SCOPED_TRACE(entry.path().string());
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            EXPECT_EQ(fuzzing::CheckAllInvariants(bytes), "");
            ++filesHere;
        }
        // Each directory must add its own seeds: the total alone would not
        // notice one of them going empty.
        EXPECT_GT(filesHere, 0) << "no seed file found in " << dir;
        files += filesHere;
    }
    EXPECT_GE(files, 10) << "the seed corpus was not found";
}

// The checks compare and copy in words and overlapping pieces of their own;
// a comparison that missed a differing byte would let every check that uses
// it pass. Every length up to 40, a difference at every position.
TEST(FuzzRegression, OwnComparisonAndCopyTakeEveryByte) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += static_cast<char>('A' + i);
    for (size_t n = 0; n <= text.size(); ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        const std::string_view piece(text.data(), n);
        std::string copy(n + 2, '#');
        fuzzing::CopyBytes(copy.data() + 1, piece.data(), n);
        EXPECT_EQ(copy, "#" + std::string(piece) + "#");
        EXPECT_TRUE(fuzzing::Same(piece, std::string(piece)));
        EXPECT_FALSE(fuzzing::Same(piece, std::string(piece) + "x"));
        for (size_t at = 0; at < n; ++at) {
            std::string other(piece);
            other[at] = '?';
            EXPECT_FALSE(fuzzing::Same(piece, other)) << "difference at " << at;
        }
    }
}

}  // namespace
}  // namespace zibrotan
