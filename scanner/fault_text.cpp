/*
 * Turns a fault code from the line scanner into the words that say what its caret points at.
 */
#include "scanner/fault_text.h"

#include "scanner/line_scanner.h"

namespace zibrotan {

std::string_view FaultText(int code) {
    switch (code) {
        case ErrQuoteAtLineEnd:
            return "quote at the end of the line";
        case ErrCommaExpected:
            return "comma expected";
        case ErrStatementEndExpected:
            return "end of statement expected";
        // Any code without a case, zero included, gets this general word.
        default:
            return "fault";
    }
}

}  // namespace zibrotan
