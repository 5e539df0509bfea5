/*
 * Refuses an interactive start with one error line; main returns the -1.
 */
#include "app/window_mode.h"

#include "lexer/report.h"

int runWindowMode(int, char**) {
    report::error(report::kNowhere,
                  "this qv was built without the interactive viewer; for batch mode give -I as the first argument");
    return -1;
}
