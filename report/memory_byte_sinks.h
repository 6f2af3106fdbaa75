// The review page and its scratch streams kept in memory, beside the console
// and the output (core/memory_sinks.h): for the browser page and the tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/memory_sinks.h"
#include "report/byte_sink.h"

namespace zibrotan {

class MemoryByteSink : public ByteSink, public MemoryText {
public:
    using MemoryText::MemoryText;

    void Write(std::string_view bytes) override { text_ += bytes; }

    // Where a scratch left in place (see MemoryScratchFactory) stands in
    // the text: how much was written before it was copied here; npos while
    // none was.
    size_t LeftAt() const { return leftAt_; }

private:
    friend class MemoryScratch;
    size_t leftAt_ = std::string::npos;
};

// A scratch left in place for a sink keeps its bytes where they are when it
// is copied to that sink, which only notes where they would stand.
class MemoryScratch : public Scratch, public MemoryText {
public:
    MemoryScratch() = default;
    MemoryScratch(std::string& text, MemoryByteSink& leftFor) : MemoryText(text), leftFor_(&leftFor) {}

    void Write(std::string_view bytes) override { text_ += bytes; }
    void CopyTo(ByteSink& to) override {
        if (&to == leftFor_) {
            leftFor_->leftAt_ = leftFor_->Text().size();
        } else {
            to.Write(text_);
        }
    }

private:
    MemoryByteSink* leftFor_ = nullptr;
};

// Opens scratch streams in memory. Given a string and a page, it opens the
// first one (the review's rows, several times the source's size) in that
// string, left in place for the page: the rows are never copied, and the
// caller can give the string room for them at once.
class MemoryScratchFactory : public ScratchFactory {
public:
    MemoryScratchFactory() = default;
    MemoryScratchFactory(std::string& first, MemoryByteSink& page) : first_(&first), page_(&page) {}

    std::unique_ptr<Scratch> Open() override {
        if (first_ == nullptr) return std::make_unique<MemoryScratch>();
        return std::make_unique<MemoryScratch>(*std::exchange(first_, nullptr), *page_);
    }

private:
    std::string* first_ = nullptr;
    MemoryByteSink* page_ = nullptr;
};

}  // namespace zibrotan
