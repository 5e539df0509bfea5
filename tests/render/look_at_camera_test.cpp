// A camera given by its eye, a point looked at, an up vector and the
// horizontal field of view renders, through the real qv binary, the picture
// of the camera given by its direction and the half-height angle that field
// of view gives for the picture's shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

std::string scene(const std::string& camera) {
    return "#version QRBKX417FALL2005\n#background 0.1 0.1 0.1\n" + camera +
           "\n#light_point -- 1 1 1  -3 5 5  1 0 0\n"
           "#material -n red -- 0.2 0 0  0.8 0.1 0.1  0.5 0.5 0.5  0 0 0  0.6 0 1\n"
           "#sphere -m red -- 0 0 0 1\n#sphere -m red -- 1.5 0.5 -1 0.5\n#rayfile_end\n";
}

TEST(LookAtCamera, RendersThePictureOfTheDirectionAndHalfHeightForm) {
    struct Case {
        int width, height;
        double horizontal;
    };
    for (const Case& c : {Case{40, 20, 60}, Case{17, 31, 35}, Case{24, 24, 90}}) {
        SCOPED_TRACE(c.horizontal);
        TempDir dir;
        const double halfHeight =
            std::atan(std::tan(c.horizontal / 2 * M_PI / 180) * c.height / c.width) * 180 / M_PI;
        char oldForm[128];
        std::snprintf(oldForm, sizeof oldForm, "#camera 0.5 1 6  -0.5 -1 -6  0 1 0  %.17g", halfHeight);
        char lookAt[128];
        std::snprintf(lookAt, sizeof lookAt, "#camera -l -- 0.5 1 6  0 0 0  0 1 0  %g", c.horizontal);
        const std::vector<std::string> size = {"-z", std::to_string(c.width), std::to_string(c.height)};
        std::vector<std::string> a = {"-I", "-Q", "-s", dir.write("old.ray", scene(oldForm)),
                                      "-d", dir.file("old.bmp")};
        std::vector<std::string> b = {"-I", "-Q", "-s", dir.write("new.ray", scene(lookAt)),
                                      "-d", dir.file("new.bmp")};
        a.insert(a.end(), size.begin(), size.end());
        b.insert(b.end(), size.begin(), size.end());
        const RunResult oldRun = runQv(a);
        const RunResult newRun = runQv(b);
        EXPECT_EQ(oldRun.status, 0) << oldRun.stderrText;
        EXPECT_EQ(newRun.status, 0) << newRun.stderrText;
        EXPECT_EQ(newRun.stderrText, "Writing BMP " + dir.file("new.bmp") + "\n");
        EXPECT_EQ(readFileBytes(dir.file("new.bmp")), readFileBytes(dir.file("old.bmp")));
    }
}

// A dash and a digit is still the first number of the other form; the flag
// may stand on the line after the keyword.
TEST(LookAtCamera, TheFormsAreToldApartByTheFlag) {
    TempDir dir;
    const RunResult negative =
        runQv({"-I", "-Q", "-s", dir.write("a.ray", scene("#camera -0.5 1 6  0.5 -1 -6  0 1 0  20")), "-d",
               dir.file("a.bmp"), "-z", "8", "8"});
    const RunResult lookAt =
        runQv({"-I", "-Q", "-s", dir.write("b.ray", scene("#camera\n  -l -- -0.5 1 6  0 0 0  0 1 0  40")), "-d",
               dir.file("b.bmp"), "-z", "8", "8"});
    EXPECT_EQ(negative.stderrText, "Writing BMP " + dir.file("a.bmp") + "\n");
    EXPECT_EQ(lookAt.stderrText, "Writing BMP " + dir.file("b.bmp") + "\n");
}

}  // namespace
