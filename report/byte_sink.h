// Where the review page goes: a byte sink for the page itself, and scratch
// streams that hold parts of it (the rows, the lists of faulty lines) until
// the summary above them is known. The program backs them with files; tests
// with strings.
#pragma once

#include <memory>
#include <string_view>

namespace zibrotan {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // A failure is raised by the sink itself, never returned.
    virtual void Write(std::string_view bytes) = 0;
};

class Scratch : public ByteSink {
public:
    // Writes everything written so far, in order, to to.
    virtual void CopyTo(ByteSink& to) = 0;
};

class ScratchFactory {
public:
    virtual ~ScratchFactory() = default;
    virtual std::unique_ptr<Scratch> Open() = 0;
};

}  // namespace zibrotan
