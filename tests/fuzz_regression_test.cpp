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

}  // namespace
}  // namespace zibrotan
