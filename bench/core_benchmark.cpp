// The translation core without files: the whole corpus through the line
// reader and the translator into memory, beside the floors it is measured
// against (a plain block copy, the line reader alone), and one benchmark per
// kind of statement to show where the time per line goes.
//
//   zibrotan_core_bench [--lines=N] [Google Benchmark flags]
//
// --lines sets the corpus size (default 1000000).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/corpus.h"
#include "translation/translator.h"

namespace zibrotan::bench {
namespace {

std::uint64_t corpusLines = 1'000'000;

const std::string& Corpus() {
    static const std::string corpus = GenerateCorpus(corpusLines);
    return corpus;
}

void ReportCorpus(benchmark::State& state, const std::string& corpus) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpusLines));
    state.counters["lines"] = static_cast<double>(corpusLines);
    state.counters["MB"] = static_cast<double>(corpus.size()) / 1e6;
}

// The floor: every byte moved once, in 64 KiB reads and 64 KiB writes.
void BM_CorpusCopy(benchmark::State& state) {
    const std::string& corpus = Corpus();
    static char buffer[1 << 16];
    for (auto _ : state) {
        MemorySource source(corpus);
        BlockOutput output;
        while (const size_t n = source.Read(buffer, sizeof buffer)) output.Write({buffer, n});
        benchmark::DoNotOptimize(output.Total());
    }
    ReportCorpus(state, corpus);
}
BENCHMARK(BM_CorpusCopy)->Unit(benchmark::kMillisecond);

// The line reader alone: splitting into lines, nothing translated.
void BM_ReadLines(benchmark::State& state) {
    const std::string& corpus = Corpus();
    for (auto _ : state) {
        MemorySource source(corpus);
        LineReader reader(source);
        size_t kept = 0;
        while (!reader.AtEnd()) kept += reader.ReadLine().size();
        benchmark::DoNotOptimize(kept);
    }
    ReportCorpus(state, corpus);
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

// The whole core: read, translate, write into memory.
void BM_TranslateCorpus(benchmark::State& state) {
    const std::string& corpus = Corpus();
    std::uint64_t outputBytes = 0;
    std::uint64_t errors = 0;
    for (auto _ : state) {
        MemorySource source(corpus);
        LineReader reader(source);
        CountingConsole console;
        BlockOutput output;
        Translator translator(console, output, Options{});
        translator.TranslateFile(reader);
        outputBytes = output.Total();
        errors = translator.ErrorCount();
        if (translator.LineCount() != corpusLines)
            state.SkipWithError("the translator counted another number of lines");
    }
    ReportCorpus(state, corpus);
    state.counters["out_MB"] = static_cast<double>(outputBytes) / 1e6;
    state.counters["faulty"] = static_cast<double>(errors);
}
BENCHMARK(BM_TranslateCorpus)->Unit(benchmark::kMillisecond);

// One kind of statement, translated line after line.
struct Statement {
    const char* name;
    std::string_view line;
};
constexpr Statement kStatements[] = {
    {"blank", ""},
    {"comment", "; next digit of the display"},
    {"label", "RDLOOP:"},
    {"rename", "\tRT"},
    {"fixed_operand", "\tTAMSP"},
    {"long_fixed_operand", "\tLAMTL"},
    {"prefixed_number", "\tLAI\t0FH"},
    {"prefixed_symbol", "\tLHLI\tDACVAL"},
    {"prefixed_low", "\tLAI\tLOW(STKTOP)"},
    {"after", "\tOP\tPOUT"},
    {"wrapped_jump", "\tJCP\tRDLOOP"},
    {"port_mask", "\tANP\tPOUT,0EH"},
    {"load_exchange", "\tLAM\tHL+"},
    {"label_comment", "CLRLP:\tLAI\t0\t\t; init"},
    {"equ", "TICKS\tEQU\t17Q"},
    {"equ_operators", "ODDMASK\tEQU\tNOT 1 AND 0FH"},
    {"data_numbers", "\tDB\t39H, 5EH, 79H, 71H"},
    {"data_string", "MSGTAB:\tDB\t'TEMP',0"},
    {"directive", "\tORG\t70H"},
    {"unknown_word", "\tMACRO1\tA,B"},
    {"fault_46", "\tLAI\t5 6"},
};

void BM_Statement(benchmark::State& state, std::string_view line) {
    CountingConsole console;
    BlockOutput output;
    Translator translator(console, output, Options{});
    for (auto _ : state) translator.TranslateLine(line);
    benchmark::DoNotOptimize(output.Total());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace
}  // namespace zibrotan::bench

int main(int argc, char** argv) {
    // Our own flag first; the rest belongs to Google Benchmark.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--lines=", 8) == 0) {
            char* end = nullptr;
            zibrotan::bench::corpusLines = std::strtoull(argv[i] + 8, &end, 10);
            if (end == argv[i] + 8 || *end != '\0' || zibrotan::bench::corpusLines == 0) {
                std::fprintf(stderr, "%s: not a line count: %s\n", argv[0], argv[i]);
                return 2;
            }
            continue;
        }
        args.push_back(argv[i]);
    }
    for (const auto& statement : zibrotan::bench::kStatements) {
        benchmark::RegisterBenchmark((std::string("BM_Statement/") + statement.name).c_str(),
                                     zibrotan::bench::BM_Statement, statement.line);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
