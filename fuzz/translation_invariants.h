// Properties that every translation has, whatever bytes it is given. The
// fuzz target checks them on every input; the regression tests replay the
// seed corpus and past findings through the same checks.
//
// Each input is translated twice per option set: once as a whole through the
// line reader, and once line by line from an independent framing of the
// bytes, so that each source line's share of the output and of the console
// can be checked on its own. Both runs must agree byte for byte.
//
// The fuzz target runs this on every input, so a check costs as much as the
// translation it checks: the buffers, the reader and the translators are
// kept from one input to the next, and nothing is allocated while all holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/line_reader.h"
#include "driver/translator.h"

namespace zibrotan::fuzzing {

// The lines the reader must deliver, framed here without the reader: a line
// ends at CR, CR LF or a lone LF; a Ctrl-Z or the end of the data ends the
// input, so a line is read only while neither stands next; of a longer line
// the first 255 characters are kept.
inline void FrameLines(std::string_view bytes, std::vector<std::string_view>& lines) {
    constexpr char kCtrlZ = 26;
    lines.clear();
    size_t pos = 0;
    while (pos < bytes.size() && bytes[pos] != kCtrlZ) {
        size_t end = pos;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != kCtrlZ) ++end;
        lines.push_back(bytes.substr(pos, std::min<size_t>(end - pos, LineReader::kMaxLine)));
        pos = end;
        if (pos < bytes.size() && bytes[pos] == '\r') {
            ++pos;
            if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        } else if (pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;
        }
    }
}

// Control characters as \xNN, so that a report shows blanks, tabs and line
// ends for what they are.
inline std::string Escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u >= 127 || c == '"' || c == '\\') {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace detail {

// Splits text into lines that each end with separator; false when some text
// follows the last separator.
inline bool SplitLines(std::string_view text, std::string_view separator, std::vector<std::string_view>& lines) {
    lines.clear();
    while (!text.empty()) {
        const size_t end = text.find(separator);
        if (end == std::string_view::npos) return false;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + separator.size());
    }
    return true;
}

inline bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

struct Context {
    std::string failure;
    bool Fail(std::string text) {
        if (failure.empty()) failure = std::move(text);
        return false;
    }
};

// Blanks and tabs, then "^ " and one of the three codes.
inline bool IsCaretShaped(std::string_view line) {
    size_t blanks = 0;
    while (blanks < line.size() && IsBlankChar(line[blanks])) ++blanks;
    const std::string_view tail = line.substr(blanks);
    return tail == "^ 2" || tail == "^ 42" || tail == "^ 46";
}

// A caret line: blanks and tabs, "^ " and one of the three codes. The blanks
// copy the tabs and spaces of the faulty line and stand for every other
// character, so the caret stands under the faulty character.
template <typename Where>
bool CheckCaretLine(Context& ctx, Where where, std::string_view errorLine, std::string_view caret) {
    size_t blanks = 0;
    while (blanks < caret.size() && IsBlankChar(caret[blanks])) ++blanks;
    const std::string_view tail = caret.substr(blanks);
    if (tail != "^ 2" && tail != "^ 42" && tail != "^ 46") {
        return ctx.Fail(where() + ": caret line " + Escaped(caret) + " is not blanks, \"^ \" and 2, 42 or 46");
    }
    // Only a missing comma can be looked for past the line's end: after a
    // mnemonic that grew the line beyond its capacity, the cursor may stand
    // there, and the positions past the copied line are spaces.
    if (blanks > errorLine.size() && tail != "^ 42") {
        return ctx.Fail(where() + ": caret " + Escaped(caret) + " stands beyond the end of the faulty line " +
                        Escaped(errorLine) + " and the column after it");
    }
    for (size_t i = 0; i < blanks; ++i) {
        const char expected = i < errorLine.size() && IsBlankChar(errorLine[i]) ? errorLine[i] : ' ';
        if (caret[i] != expected) {
            return ctx.Fail(where() + ": caret line " + Escaped(caret) + " does not copy the blanks and tabs of " +
                            Escaped(errorLine) + " at column " + std::to_string(i + 1));
        }
    }
    // What each fault is about must stand under the caret.
    const bool atEnd = blanks >= errorLine.size();
    const char faulty = atEnd ? '\r' : errorLine[blanks];
    if (tail == "^ 46" && (atEnd || IsBlankChar(faulty) || faulty == ';')) {
        return ctx.Fail(where() + ": fault 46 in " + Escaped(errorLine) + " marked at column " +
                        std::to_string(blanks + 1) + ", which is a blank, a comment or the line's end");
    }
    if (tail == "^ 2" && !(atEnd && !errorLine.empty() && errorLine.back() == '\'')) {
        return ctx.Fail(where() + ": fault 2 in " + Escaped(errorLine) + " marked at column " +
                        std::to_string(blanks + 1) + ", not just after a quote that ends the line");
    }
    if (tail == "^ 42" && !atEnd && (IsBlankChar(faulty) || faulty == ',')) {
        return ctx.Fail(where() + ": fault 42 in " + Escaped(errorLine) + " marked at column " +
                        std::to_string(blanks + 1) + ", which is a blank or a comma");
    }
    return true;
}

// Sinks that keep their text's capacity from one run to the next.
class TextConsole : public ConsoleSink {
public:
    std::string text;
    void Write(std::string_view t) override { text.append(t); }
    void WriteLineEnd() override { text.push_back('\n'); }
    void Flush() override {}
};

class TextOutput : public OutputSink {
public:
    std::string text;
    void Write(std::string_view t) override { text.append(t); }
    void EndLine() override { text.append("\r\n"); }
};

// Hands out the bytes in pieces of at most chunk, so that line ends and long
// lines straddle two reads; reads the caller's bytes in place.
class ChunkedSource : public ByteSource {
public:
    ChunkedSource(std::string_view bytes, size_t chunk) : bytes_(bytes), chunk_(chunk) {}
    size_t Read(char* buffer, size_t capacity) override {
        const size_t n = std::min({bytes_.size() - pos_, capacity, chunk_});
        bytes_.copy(buffer, n, pos_);
        pos_ += n;
        return n;
    }

private:
    std::string_view bytes_;
    size_t chunk_;
    size_t pos_ = 0;
};

// Whether text is prefix followed by rest, without building that string.
inline bool IsJoined(std::string_view text, std::string_view prefix, std::string_view rest) {
    return text.size() == prefix.size() + rest.size() && text.substr(0, prefix.size()) == prefix &&
           text.substr(prefix.size()) == rest;
}

inline const char* Label(Options options) {
    if (options.NoDataSize) return options.EchoInput ? "/N/D" : "/N";
    return options.EchoInput ? "/D" : "no options";
}

}  // namespace detail

// Checks inputs one after another with the same buffers. Every run starts
// from a fresh reader and a fresh translator; only capacity is kept.
class InvariantChecker {
public:
    // All invariants for one input under one option set, the whole run fed
    // in pieces of chunk bytes. Empty when all hold, else what broke; the
    // output of the run stays in WholeOutput() until the next check.
    std::string CheckTranslation(std::string_view bytes, Options options, size_t chunk);
    const std::string& WholeOutput() const { return wholeOutput_.text; }

    // Every option set; "/D" changes the console only, never the output.
    std::string CheckAllInvariants(std::string_view bytes);

private:
    struct Counts {
        std::uint64_t lines = 0;
        std::uint64_t errors = 0;
    };
    Counts TranslateWhole(std::string_view bytes, Options options, size_t chunk);
    Counts TranslateStepped(detail::Context& ctx, Options options);

    std::vector<std::string_view> lines_;
    std::vector<std::string_view> outLines_;
    std::vector<std::string_view> conLines_;
    detail::TextConsole wholeConsole_;
    detail::TextOutput wholeOutput_;
    detail::TextConsole steppedConsole_;
    detail::TextOutput steppedOutput_;
    std::string outputWithoutEcho_;
    // The reader's 64 KiB buffer lives here rather than on the stack, where
    // the address sanitizer would poison and unpoison it for every run.
    std::optional<detail::ChunkedSource> source_;
    std::optional<LineReader> reader_;
    std::optional<Translator> translator_;
};

// The whole input through the line reader, handed out in pieces of chunk bytes.
inline InvariantChecker::Counts InvariantChecker::TranslateWhole(std::string_view bytes, Options options,
                                                                 size_t chunk) {
    wholeConsole_.text.clear();
    wholeOutput_.text.clear();
    source_.emplace(bytes, chunk);
    reader_.emplace(*source_);
    translator_.emplace(wholeConsole_, wholeOutput_, options);
    translator_->TranslateFile(*reader_);
    return {translator_->LineCount, translator_->ErrorCount};
}

// The lines one by one, each line's output and console checked on its own.
inline InvariantChecker::Counts InvariantChecker::TranslateStepped(detail::Context& ctx, Options options) {
    using detail::IsCaretShaped;
    using detail::SplitLines;
    const std::string_view label = detail::Label(options);
    steppedConsole_.text.clear();
    steppedOutput_.text.clear();
    const std::string& console = steppedConsole_.text;
    const std::string& output = steppedOutput_.text;
    source_.emplace(std::string_view(), 1);
    reader_.emplace(*source_);
    translator_.emplace(steppedConsole_, steppedOutput_, options);
    Translator& translator = *translator_;
    translator.TranslateFile(*reader_);  // the header lines only

    bool starPending = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view line = lines_[i];
        // Named only when something broke: building it for every line would cost more than the translation.
        const auto where = [&] {
            return std::string(label) + " line " + std::to_string(i + 1) + " " + Escaped(line);
        };
        const size_t outStart = output.size();
        const size_t conStart = console.size();
        const std::uint64_t errorsBefore = translator.ErrorCount;
        translator.TranslateLine(line);
        const std::string_view out = std::string_view(output).substr(outStart);
        std::string_view con = std::string_view(console).substr(conStart);
        const std::uint64_t newErrors = translator.ErrorCount - errorsBefore;

        // Output: at least one line, each ended by CR LF, none holding a CR or LF of its own.
        if (out.empty()) {
            ctx.Fail(where() + ": wrote no output line");
            break;
        }
        if (!SplitLines(out, "\r\n", outLines_)) {
            ctx.Fail(where() + ": output " + Escaped(out) + " does not end with CR LF");
            break;
        }
        for (const std::string_view piece : outLines_) {
            if (piece.find_first_of("\r\n") != std::string_view::npos) {
                ctx.Fail(where() + ": output line " + Escaped(piece) + " holds a CR or LF that is not a line end");
                break;
            }
        }
        if (!ctx.failure.empty()) break;

        // Console: the echo under /D, a star after every hundredth line otherwise.
        if (options.EchoInput) {
            if (con.size() <= line.size() || con.substr(0, line.size()) != line || con[line.size()] != '\n') {
                ctx.Fail(where() + ": console " + Escaped(con) + " does not begin with the echo of the line");
                break;
            }
            con.remove_prefix(line.size() + 1);
        } else if ((i + 1) % 100 == 0) {
            if (con.substr(0, 1) != "*") {
                ctx.Fail(where() + ": console " + Escaped(con) + " lacks the progress star of line " +
                         std::to_string(i + 1));
                break;
            }
            con.remove_prefix(1);
            starPending = true;
        }

        if (newErrors > 1) {
            ctx.Fail(where() + ": counted " + std::to_string(newErrors) + " faulty lines for one line");
            break;
        }
        if (newErrors == 0) {
            if (!con.empty()) {
                ctx.Fail(where() + ": no fault counted, yet the console shows " + Escaped(con));
                break;
            }
            // A line without a fault gets no marker line (a source line of
            // that shape would itself be faulty: "^" begins no statement).
            if (IsCaretShaped(outLines_.back())) {
                ctx.Fail(where() + ": no fault counted, yet the output ends with the marker line " +
                         Escaped(outLines_.back()));
                break;
            }
            continue;
        }

        // The fault report: the line as it stood, then the caret line; after
        // progress stars it begins on a line of its own.
        if (starPending) {
            if (con.substr(0, 1) != "\n") {
                ctx.Fail(where() + ": fault report " + Escaped(con) + " does not begin on a new line after the stars");
                break;
            }
            con.remove_prefix(1);
            starPending = false;
        }
        if (!SplitLines(con, "\n", conLines_) || conLines_.size() != 2) {
            ctx.Fail(where() + ": fault counted, but the console shows " + Escaped(con) +
                     " rather than the line and a caret line");
            break;
        }
        const std::string_view errorLine = conLines_[0];
        const std::string_view caret = conLines_[1];
        const auto consoleWhere = [&] { return where() + " (console)"; };
        if (!detail::CheckCaretLine(ctx, consoleWhere, errorLine, caret)) break;

        // The marker in the output: the caret line after the written line,
        // or, when the line itself was not written, "^ " with a copy of the
        // line and "^ " with the caret line.
        const size_t n = outLines_.size();
        if (outLines_[n - 1] == caret) {
            if (n < 2) {
                ctx.Fail(where() + ": the marker line " + Escaped(caret) + " follows no line");
                break;
            }
            // Faults 2 and 46 are found by the statement's last step, so the
            // line is written as the report showed it.
            if (caret.substr(caret.size() - 2) != "42" && outLines_[n - 2] != errorLine) {
                ctx.Fail(where() + ": written line " + Escaped(outLines_[n - 2]) + " differs from the reported line " +
                         Escaped(errorLine));
                break;
            }
        } else if (!(n >= 2 && detail::IsJoined(outLines_[n - 1], "^ ", caret) &&
                     detail::IsJoined(outLines_[n - 2], "^ ", errorLine))) {
            ctx.Fail(where() + ": output " + Escaped(out) + " does not end with the marker of the report " +
                     Escaped(std::string(errorLine) + "\n" + std::string(caret)));
            break;
        }
    }
    return {translator.LineCount, translator.ErrorCount};
}

inline std::string InvariantChecker::CheckTranslation(std::string_view bytes, Options options, size_t chunk) {
    detail::Context ctx;
    const std::string_view label = detail::Label(options);
    FrameLines(bytes, lines_);

    const Counts whole = TranslateWhole(bytes, options, chunk);
    const std::string_view wholeOutput = wholeOutput_.text;
    static const std::string kHeaders[] = {"\t.PROC\tUPD7508\r\n\t.PROCSET DATASIZE\r\n",
                                           "\t.PROC\tUPD7508\r\n\t.PROCSET NODATASIZE\r\n"};
    const std::string& header = kHeaders[options.NoDataSize ? 1 : 0];
    if (wholeOutput.substr(0, header.size()) != header) {
        return std::string(label) + ": output does not begin with the two header lines: " +
               Escaped(wholeOutput.substr(0, header.size() + 8));
    }
    if (whole.lines != lines_.size()) {
        return std::string(label) + ": read " + std::to_string(whole.lines) + " lines, the framing of the bytes gives " +
               std::to_string(lines_.size());
    }
    if (whole.errors > whole.lines) {
        return std::string(label) + ": " + std::to_string(whole.errors) + " faulty lines out of " +
               std::to_string(whole.lines);
    }

    const Counts stepped = TranslateStepped(ctx, options);
    if (!ctx.failure.empty()) return ctx.failure;
    if (wholeOutput_.text != steppedOutput_.text) {
        return std::string(label) + ": output through the reader differs from the output of the same lines one by one";
    }
    if (wholeConsole_.text != steppedConsole_.text) {
        return std::string(label) +
               ": console through the reader differs from the console of the same lines one by one";
    }
    if (whole.errors != stepped.errors) return std::string(label) + ": fault counts differ between two translations";
    return {};
}

inline std::string InvariantChecker::CheckAllInvariants(std::string_view bytes) {
    // Small pieces make line ends and long lines straddle two reads. Each
    // option set without "/D" comes just before the same with it.
    struct Variant {
        Options options;
        size_t chunk;
    };
    static constexpr Variant kVariants[] = {
        {{false, false}, size_t{1} << 16},
        {{true, false}, 1},
        {{false, true}, 7},
        {{true, true}, 256},
    };
    for (const Variant& variant : kVariants) {
        std::string failure = CheckTranslation(bytes, variant.options, variant.chunk);
        if (!failure.empty()) return failure;
        if (!variant.options.EchoInput) {
            outputWithoutEcho_ = WholeOutput();
        } else if (WholeOutput() != outputWithoutEcho_) {
            return variant.options.NoDataSize ? "/N/D: output differs from the output with /N alone"
                                              : "/D: output differs from the output without /D";
        }
    }
    return {};
}

// One checker for the whole process: the fuzz target calls this for every input.
inline std::string CheckAllInvariants(std::string_view bytes) {
    static InvariantChecker checker;
    return checker.CheckAllInvariants(bytes);
}

}  // namespace zibrotan::fuzzing
