#include "cli/prompt.h"

#include <algorithm>

#include "cli/platform.h"
#include "scanner/char_classes.h"

namespace zibrotan {

PromptPlace WherePromptsGo(bool inputIsTerminal, bool outputIsTerminal, bool errorIsTerminal) {
    if (!inputIsTerminal || outputIsTerminal) return PromptPlace::Console;
    return errorIsTerminal ? PromptPlace::StandardError : PromptPlace::Nowhere;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text inside the quotes when text is wholly in one pair of them: the
// quote that opens is the one that closes, and it stands nowhere between.
std::optional<std::string> Inside(std::string_view text, std::string_view quotes) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    if (text.size() < 3 || quotes.find(text.front()) == std::string_view::npos || text.back() != text.front()) {
        return std::nullopt;
    }
    const std::string_view inside = text.substr(1, text.size() - 2);
    if (inside.find(text.front()) != std::string_view::npos) return std::nullopt;
    return std::string(inside);
}

}  // namespace

std::string NameFromAnswer(const std::string& answer, QuotedAnswers rule,
                           const std::function<bool(const std::string&)>& exists) {
    const bool doubleOnly = rule == QuotedAnswers::DoubleRemoved;
    const std::optional<std::string> inside = Inside(answer, doubleOnly ? "\"" : "\"'");
    if (!inside) return answer;
    // A quote is a character of a POSIX name: a file that has it in its name
    // was meant.
    if (!doubleOnly && exists(answer)) return answer;
    return *inside;
}

std::string ProposedOutputName(std::string_view source) {
    const size_t lastStart = source.find_last_of("/\\:") + 1;  // npos + 1 is 0
    const size_t dot = source.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > lastStart;
    // A source that is itself a ".cal" file keeps its name whole: the output
    // may not be the source.
    std::string_view extension = hasExtension ? source.substr(dot) : "";
    const bool calAlready = extension.size() == 4 && UpperCase(extension[1]) == 'C' && UpperCase(extension[2]) == 'A' &&
                            UpperCase(extension[3]) == 'L';
    if (calAlready) extension = "";
    const std::string_view last = source.substr(lastStart);
    const bool upper = std::any_of(last.begin(), last.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return std::string(source.substr(0, source.size() - extension.size())) + (upper ? ".CAL" : ".cal");
}

bool WaitsBeforeClosing(unsigned consoleProcesses, bool underWine, bool inputIsConsole, bool outputIsConsole) {
    return consoleProcesses == 1 && !underWine && inputIsConsole && outputIsConsole;
}

namespace {

// "Input filename (.INP):  " without its closing colon and blanks, for a
// text to follow.
std::string_view Question(std::string_view prompt) {
    while (!prompt.empty() && (prompt.back() == ' ' || prompt.back() == ':')) prompt.remove_suffix(1);
    return prompt;
}

}  // namespace

void Prompter::NotAsked(std::string_view prompt) {
    Console& messages = Messages();
    messages.Write(Question(prompt));
    messages.Write(": not asked, as no terminal would show the question\n");
}

std::optional<std::string> Prompter::Ask(std::string_view prompt) {
    Console& messages = Messages();
    // What the console holds comes first, wherever the prompt goes.
    if (&messages != &console_) console_.Flush();
    if (proposal_.empty()) {
        messages.Write(prompt);
    } else {
        messages.Write(Question(prompt));
        messages.Write(" [Enter for ");
        messages.WriteName(proposal_);
        messages.Write("]: ");
    }
    std::optional<std::string> answer = messages.ReadLine();
    if (answer && answer->empty() && !proposal_.empty()) return proposal_;
    return answer;
}

// The window ---------------------------------------------------------------------

WindowKeeper::WindowKeeper()
    : wait_(WaitsBeforeClosing(ConsoleProcessCount(), RunningUnderWine(), IsTerminal(kStandardInput),
                               IsTerminal(kStandardOutput))) {}

WindowKeeper::~WindowKeeper() {
    if (!wait_) return;
    static constexpr std::string_view kPress = "\nPress Enter to close this window.";
    if (!WriteAll(kStandardOutput, kPress.data(), kPress.size())) return;
    for (;;) {
        char c = 0;
        if (ReadSome(kStandardInput, &c, 1) <= 0 || c == '\n') return;
    }
}

}  // namespace zibrotan
