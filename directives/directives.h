// The statements that are not instructions: data lists, directives and
// symbol definitions, each translated on the line the rewriter holds. The
// statement's word has been read into Ident (and, but for a symbol
// definition, already replaced); the cursor stands on what follows it, past
// the blanks.
#pragma once

#include "core/sinks.h"
#include "operands/operand_rewriter.h"

namespace zibrotan {

// DB and DET. A string item splits the statement into lines of their own,
// written to output as they are made. Returns whether the line is still to
// be written as the statement's last line; false when the lines written
// took its place.
ZIBROTAN_NOINLINE bool TranslateDataList(OperandRewriter& line, OutputSink& output);

// ORG, RES, END, CSEG, DSEG and BASE.
ZIBROTAN_NOINLINE void TranslateDirective(OperandRewriter& line);

// name EQU expression -> name = expression; name SET expression -> name == expression.
void TranslateSymbolDefinition(OperandRewriter& line);

}  // namespace zibrotan
