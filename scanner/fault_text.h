// The words for each fault code: what the caret of a marker line means. The
// diagnostics and the review page both say it this way.
#pragma once

#include <string_view>

namespace zibrotan {

std::string_view FaultText(int code);

}  // namespace zibrotan
