// The words for each fault code: what the caret of a marker line means. The
// diagnostics and the review page both say it this way.
#pragma once

#include <string_view>

namespace zibrotan {

std::string_view FaultText(int code);

// What a line cut at the line buffer's length is told with.
inline constexpr std::string_view kCutText = "line longer than 254 characters; the rest is dropped";

}  // namespace zibrotan
