// Interactive mode without a reachable display ends with one line that says
// so and points at batch mode, before the window library is started; a
// display that fails the window library, or goes away, ends the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"
#include "viewer/window_testing.h"

namespace {

// Both messages end in this text, newline included, so comparing the whole of stderr also proves
// that nothing follows the one line.
const char* const kHint = "; for batch mode give -I as the first argument\n";

// The environment lists the variables to remove first and the NAME=value settings to add second:
// {{"DISPLAY"}, {}} runs without DISPLAY, {{}, {"DISPLAY="}} with an empty one.
struct DisplayCase {
    const char* label;
    std::vector<std::string> args;
    RunEnvironment environment;
    std::string expectedStderr;
};

TEST(InteractiveWithoutDisplay, SaysSoAndPointsAtBatchMode) {
    const std::string noDisplay = std::string("ERROR: no display for the interactive viewer (DISPLAY is not set)") + kHint;
    // An -I that is not the first argument still leaves the program in interactive mode. The last
    // case removes DISPLAY, so the :54322 in its message can only have come from the -display
    // argument.
    const std::vector<DisplayCase> cases = {
        {"no arguments, DISPLAY unset", {}, {{"DISPLAY"}, {}}, noDisplay},
        {"a scene, DISPLAY empty", {"-s", "scene.ray"}, {{}, {"DISPLAY="}}, noDisplay},
        {"batch flags given later", {"-s", "scene.ray", "-d", "out.bmp", "-I"}, {{"DISPLAY"}, {}}, noDisplay},
        {"display not reachable",
         {"-s", "scene.ray"},
         {{}, {"DISPLAY=:54321"}},
         std::string("ERROR: cannot open display :54321 for the interactive viewer") + kHint},
        {"-display argument not reachable",
         {"-display", ":54322", "-s", "scene.ray"},
         {{"DISPLAY"}, {}},
         std::string("ERROR: cannot open display :54322 for the interactive viewer") + kHint},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("scene.ray", "#version QRBKX417FALL2002\n#rayfile_end\n");
        const RunResult r = runQv(c.args, "", dir.path(), 0, c.environment);
        // Signal 0 together with the status tells an orderly exit from a crash.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.stderrText, c.expectedStderr);
        EXPECT_EQ(r.stdoutText, "");
    }
}

struct ServerCase {
    const char* label;
    std::vector<std::string> serverOptions;
    bool windowComesUp;
    // The one line qv ends with, after the display's name (empty: none).
    std::string lineAfterName;
};

// A server that ends when its last client leaves ends at once if the check
// lets go of the display before the window library holds it; one without
// OpenGL fails the window library, which says so in the one line.
TEST(InteractiveOnAServer, ComesUpOrEndsWithOneLine) {
    if (!windowToolsAvailable()) GTEST_SKIP() << "Xvfb, xdotool, xwd or convert missing (scripts/setup.sh)";
    const std::vector<ServerCase> cases = {
        {"server ends with its last client", {"-terminate", "-audit", "2"}, true, ""},
        {"server without OpenGL",
         {"-noreset", "-extension", "GLX"},
         false,
         ": OpenGL GLX extension not supported by display '%'"},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string scene = dir.write("scene.ray", "#version QRBKX417FALL2002\n#rayfile_end\n");
        XServer server(c.serverOptions);
        ASSERT_TRUE(server.ok());
        QvWindow qv(server, {"-s", scene}, dir.path());
        if (c.windowComesUp) {
            // Until qv has connected, a look for its window would be the
            // server's first client, whose leaving ends the server.
            const std::string connected = "pid=" + std::to_string(qv.pid()) + " ";
            ASSERT_TRUE(waitUntil([&] { return server.log().find(connected) != std::string::npos || !qv.running(); }))
                << server.log();
            ASSERT_TRUE(qv.waitForWindow()) << qv.errorText();
            qv.key("q");
            EXPECT_EQ(qv.waitForExit(), 0) << qv.errorText();
            EXPECT_EQ(qv.errorText(), "");
        } else {
            EXPECT_EQ(qv.waitForExit(), 255);
            std::string line = c.lineAfterName;
            const std::size_t mark = line.find('%');
            if (mark != std::string::npos) line.replace(mark, 1, server.display());
            EXPECT_EQ(qv.errorText(), "ERROR: the interactive viewer cannot use display " + server.display() + line +
                                          kHint);
        }
    }
}

// The display going away under a running window ends it with one line.
TEST(InteractiveOnAServer, LostDisplayEndsWithOneLine) {
    if (!windowToolsAvailable()) GTEST_SKIP() << "Xvfb, xdotool, xwd or convert missing (scripts/setup.sh)";
    TempDir dir;
    const std::string scene = dir.write("scene.ray", kRedSphereScene);
    XServer server;
    ASSERT_TRUE(server.ok());
    const std::string name = server.display();
    QvWindow qv(server, {"-s", scene}, dir.path());
    ASSERT_TRUE(qv.waitForWindow()) << qv.errorText();
    // Drawn: the window is up and qv waits for events.
    ASSERT_TRUE(waitUntil([&] { return showsRedSphere(qv.screenshot()); })) << qv.errorText();
    server.stop();
    EXPECT_EQ(qv.waitForExit(), 255);
    EXPECT_EQ(qv.errorText(), "ERROR: lost the connection to display " + name + "\n");
}

}  // namespace
