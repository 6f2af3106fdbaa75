// zibrotan_corpus LINES [FILE]: writes the benchmark corpus of LINES lines to
// FILE (standard output without one) and its size to standard error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/corpus.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s LINES [FILE]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long long lines = std::strtoull(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "%s: not a line count: %s\n", argv[0], argv[1]);
        return 2;
    }
    std::FILE* out = argc == 3 ? std::fopen(argv[2], "wb") : stdout;
    if (out == nullptr) {
        std::fprintf(stderr, "%s: cannot create %s: %s\n", argv[0], argv[2], std::strerror(errno));
        return 1;
    }

    // Written in blocks of about 1 MiB, so that any line count fits in memory.
    zibrotan::bench::CorpusGenerator generator;
    std::string block;
    block.reserve(1 << 21);
    unsigned long long bytes = 0;
    for (unsigned long long i = 0; i < lines; ++i) {
        if (i + 1 == lines) {
            zibrotan::bench::CorpusGenerator::AppendEnd(block);
        } else {
            generator.AppendLine(block);
        }
        if (block.size() >= (1 << 20) || i + 1 == lines) {
            if (std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
                std::fprintf(stderr, "%s: write failed: %s\n", argv[0], std::strerror(errno));
                return 1;
            }
            bytes += block.size();
            block.clear();
        }
    }
    if ((argc == 3 ? std::fclose(out) : std::fflush(out)) != 0) {
        std::fprintf(stderr, "%s: write failed: %s\n", argv[0], std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "%llu lines, %llu bytes, %.1f bytes a line\n", lines, bytes,
                 lines != 0 ? static_cast<double>(bytes) / static_cast<double>(lines) : 0.0);
    return 0;
}
