// The messages of the tuple arithmetic. They are notes (lexer/report.h) on
// the thread's diagnostic stream, so a render can keep them in row order.
#include "math/tuple.h"

#include <ostream>

#include "lexer/report.h"

void reportDivideByZero() { report::note("cannot divide by zero \n"); }

void reportNormalizeZero() { report::note("Cannot normalize 0-length vector \n"); }

void reportNormalizedCopyZero() { report::note("Warning:  cannot normalize zero length vector."); }
