// The watch on std::cerr that tells a batch run whether reading the scene
// wrote an error message: every character passes through unchanged.
#include "app/error_watch.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

struct WatchCase {
    const char* label;
    std::vector<std::string> writes;  // written to std::cerr one after another
    bool sawError;
};

TEST(ErrorWatchTest, NotesErrorLinesAndPassesEverythingThrough) {
    const std::vector<WatchCase> cases = {
        {"nothing", {}, false},
        {"warnings", {"WARNING: ignoring unrecognized flag: -q\n", "WARNING: block comment not closed\n"}, false},
        {"vector and image lines", {"Cannot normalize 0-length vector \n", "Writing BMP out.bmp\n"}, false},
        {"an error line", {"WARNING: x\n", "ERROR: RayFile: couldn't make links\n"}, true},
        {"an error split over writes", {"ERR", "OR", ": ", "RayFile\n"}, true},
        {"an error after a warning without line end",
         {"Warning:  cannot normalize zero length vector.", "ERROR: Camera: unknown stream failure\n"}, true},
        {"the word without its blank", {"ERROR:\n", "xERROR:y\n"}, false},
        {"single characters", {"E", "R", "R", "O", "R", ":", " "}, true},
    };
    for (const WatchCase& c : cases) {
        SCOPED_TRACE(c.label);
        CaptureStderr capture;
        std::string expected;
        bool saw = false;
        {
            const ErrorWatch watch;
            for (const std::string& text : c.writes) {
                if (text.size() == 1) {
                    std::cerr.put(text[0]);
                } else {
                    std::cerr << text;
                }
                expected += text;
            }
            std::cerr << std::flush;
            saw = watch.sawError();
        }
        EXPECT_EQ(saw, c.sawError);
        EXPECT_EQ(capture.text(), expected);
        // The stream's own buffer is back in place.
        std::cerr << "after";
        EXPECT_EQ(capture.text(), expected + "after");
    }
}

}  // namespace
