// The prompts as a person meets them: where a prompt is shown so that the
// person typing sees it, the quotes a pasted path brings, the output name
// proposed for a file dropped on the program, and whether a console window
// of the program's own is kept open at the end. The decisions are plain
// functions of what the system reports, so that they are tested without a
// console.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/streams.h"

namespace zibrotan {

// Where prompts and their messages go.
enum class PromptPlace {
    Console,        // the console of the run, as always
    StandardError,  // standard error: standard output goes elsewhere
    Nowhere,        // nobody would see a prompt: nothing is asked
};

// A person types at a terminal on standard input and must see the prompt:
// on standard error when only that is a terminal, nowhere when neither
// output is. Answers fed by a script (standard input not a terminal) keep
// the prompts on the console.
PromptPlace WherePromptsGo(bool inputIsTerminal, bool outputIsTerminal, bool errorIsTerminal);

// How a quoted answer is read.
enum class QuotedAnswers {
    // Wholly in double quotes: the quotes go (no Windows name holds one).
    DoubleRemoved,
    // Wholly in single or double quotes: the quotes go unless a file of the
    // quoted name exists.
    RemovedUnlessNamed,
};

// The name an answer at a prompt stands for. An answer wholly in quotes
// (blanks around them aside) is the name inside them, blanks included;
// exists tells whether a file of a quoted name, as it would be opened, is
// there. Any other answer is the name as typed.
std::string NameFromAnswer(const std::string& answer, QuotedAnswers rule,
                           const std::function<bool(const std::string&)>& exists);

// The output proposed for a source dropped on the program: its name with
// ".cal" in place of its extension, in its folder; ".CAL" when the name's
// last part holds an upper-case letter, as for a default extension.
std::string ProposedOutputName(std::string_view source);

// Whether the program waits for Enter before it ends: a console window of
// its own (its console has no other process: started from Explorer or by a
// dropped file) closes with the program and takes every message with it.
// Started from a shell, or with a standard stream redirected, it never
// waits. Under Wine a program started from a Unix terminal is its
// console's only process too, but the terminal stays.
bool WaitsBeforeClosing(unsigned consoleProcesses, bool underWine, bool inputIsConsole, bool outputIsConsole);

// The prompts of one run.
class Prompter {
public:
    // ownWindow: the console window is the program's own (see WindowKeeper).
    Prompter(Console& console, Console& standardError, PromptPlace place, QuotedAnswers rule, bool ownWindow)
        : console_(console), standardError_(standardError), place_(place), rule_(rule), ownWindow_(ownWindow) {}

    // Where prompts and the messages about the names go.
    Console& Messages() { return place_ == PromptPlace::StandardError ? standardError_ : console_; }
    bool MayAsk() const { return place_ != PromptPlace::Nowhere; }
    // Tells that the name prompt would ask for is not asked (nobody would see it).
    void NotAsked(std::string_view prompt);
    // In a window of the program's own, the prompts from now on propose
    // name, which a bare Enter takes.
    void ProposeForOwnWindow(std::string name) {
        if (ownWindow_) proposal_ = std::move(name);
    }
    // Shows prompt and reads the answer: nullopt at the end of standard
    // input. With a proposal, the prompt names it and a bare Enter takes it.
    std::optional<std::string> Ask(std::string_view prompt);
    // The name an answer stands for; exists as for NameFromAnswer.
    std::string Name(const std::string& answer, const std::function<bool(const std::string&)>& exists) const {
        return NameFromAnswer(answer, rule_, exists);
    }

private:
    Console& console_;
    Console& standardError_;
    PromptPlace place_;
    QuotedAnswers rule_;
    bool ownWindow_;
    std::string proposal_;
};

// Keeps a console window of the program's own open at the end of the run:
// made first in main, it waits for Enter when it goes, after everything
// else has been written.
class WindowKeeper {
public:
    WindowKeeper();
    ~WindowKeeper();
    WindowKeeper(const WindowKeeper&) = delete;
    WindowKeeper& operator=(const WindowKeeper&) = delete;
    // The window is the program's own (a source dropped on it).
    bool OwnWindow() const { return wait_; }

private:
    bool wait_;
};

}  // namespace zibrotan
