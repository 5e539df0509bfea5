// Shared set-up of the window tests: a private X server per test, a scene
// of one red sphere on a blue background, and colour checks on screenshots.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "support/temp_dir.h"
#include "support/xvfb.h"

// A red sphere of radius 1 at the origin, seen from (0, 0, 5): in a square
// window it covers the centre and leaves the corners to the background.
inline const char* const kRedSphereScene =
    "#version QRBKX417FALL2002\n"
    "#background 0 0 1\n"
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#ambient 0.1 0.1 0.1\n"
    "#light_point -- 1 1 1  0 5 5  1 0 0\n"
    "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
    "#sphere -m red -- 0 0 0 1\n"
    "#rayfile_end\n";

inline bool isBlue(const std::array<int, 3>& p) { return p[0] < 40 && p[1] < 40 && p[2] > 215; }
inline bool isRed(const std::array<int, 3>& p) { return p[0] > 60 && p[0] > 2 * p[1] + 20 && p[0] > 2 * p[2] + 20; }

// True when the picture shows the red sphere on blue: blue corners and a red
// centre.
inline bool showsRedSphere(const Screenshot& shot) {
    if (!shot.valid()) return false;
    const int w = shot.width;
    const int h = shot.height;
    return isBlue(shot.pixel(2, 2)) && isBlue(shot.pixel(w - 3, 2)) && isBlue(shot.pixel(2, h - 3)) &&
           isBlue(shot.pixel(w - 3, h - 3)) && isRed(shot.pixel(w / 2, h / 2));
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!windowToolsAvailable()) GTEST_SKIP() << "Xvfb, xdotool, xwd or convert missing (scripts/setup.sh)";
        server_ = std::make_unique<XServer>();
        ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
        scene_ = dir_.write("sphere.ray", kRedSphereScene);
    }

    // Starts qv with the arguments and waits for its window.
    std::unique_ptr<QvWindow> startQv(const std::vector<std::string>& args) {
        auto qv = std::make_unique<QvWindow>(*server_, args, dir_.path());
        EXPECT_TRUE(qv->waitForWindow()) << "qv " << (qv->running() ? "runs" : "has ended") << ", windows: "
                                         << server_->xdotool({"search", "--name", "."}).output << "\n"
                                         << qv->errorText();
        return qv;
    }

    // Polls screenshots until one satisfies the condition (within the
    // deadline of every wait); returns the last.
    template <typename Condition>
    Screenshot waitForPicture(const QvWindow& qv, Condition condition) {
        Screenshot shot;
        waitUntil([&] {
            shot = qv.screenshot();
            return condition(shot);
        });
        return shot;
    }

    TempDir dir_;
    std::unique_ptr<XServer> server_;
    std::string scene_;
};
