// Tells every event of the translation to several observers in turn: the
// diagnostics printer and the review page.
#pragma once

#include <vector>

#include "core/observer.h"

namespace zibrotan {

// Passes each event to the added observers in the order they were added; line events go only to
// those that followed lines when they were added.
class ObserverFanOut final : public TranslationObserver {
public:
    // The pointer is not owned and must outlive the fan-out. FollowsLines is asked only here, so a
    // later change in its answer does not move the observer between lists.
    void Add(TranslationObserver* observer) {
        observers_.push_back(observer);
        if (observer->FollowsLines()) lineFollowers_.push_back(observer);
    }

    void FaultFound(const FaultEvent& fault) override {
        for (TranslationObserver* o : observers_) o->FaultFound(fault);
    }
    void WordLeftAsWritten(const WordEvent& word) override {
        for (TranslationObserver* o : observers_) o->WordLeftAsWritten(word);
    }
    void LineCut(const CutEvent& cut) override {
        for (TranslationObserver* o : observers_) o->LineCut(cut);
    }
    // True once at least one added observer follows lines; with none, LineRead and LineDone reach
    // nobody.
    bool FollowsLines() const override { return !lineFollowers_.empty(); }
    void LineRead(std::uint64_t line, std::string_view text) override {
        for (TranslationObserver* o : lineFollowers_) o->LineRead(line, text);
    }
    void LineDone(std::uint64_t line, LineKind kind) override {
        for (TranslationObserver* o : lineFollowers_) o->LineDone(line, kind);
    }

private:
    std::vector<TranslationObserver*> observers_;
    std::vector<TranslationObserver*> lineFollowers_;
};

}  // namespace zibrotan
