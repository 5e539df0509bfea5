/*
 * Exercises the Camera through its text form: a camera is read from a string, turned, moved or
 * written, and its frame vectors, position and angles are compared with worked values. Turns and
 * rolls take effect between beginNavigation and endNavigation, while translate works at any time.
 * Two kinds of comparison are used: a tolerance of 1e-12 where trigonometry rounds, and exact
 * equality where a camera has to survive writing and reading unchanged. Both input forms are
 * covered, the one with a half-height angle and the look-at form marked -l.
 */
#include "model/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "support/capture.h"

namespace {

// Parses with stderr captured, so the reader's complaints stay out of the test output even when
// messages is null. The stream is local and its state is lost on return: a caller that cares about
// failure has to look at messages or use a stream of its own.
Camera readCamera(const std::string& text, std::string* messages = nullptr) {
    Camera camera;
    std::istringstream in(text);
    CaptureStderr capture;
    in >> camera;
    if (messages) *messages = capture.text();
    return camera;
}

// The tolerance is absolute for each element, which suits unit vectors and small coordinates. The
// caller's label tells which vector of a camera was off.
void expectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << what << " element " << i;
}

// Positions are compared exactly but the frame only within the tolerance. The angles are not
// looked at, so tests that care about them check them separately.
void expectSame(const Camera& a, const Camera& b) {
    expectNear(a.direction(), b.direction(), "direction");
    expectNear(a.up(), b.up(), "up");
    expectNear(a.right(), b.right(), "right");
    EXPECT_EQ(a.position(), b.position());
}

// Eye at (0, 0, 5) looking down -z with +y up and a half-height angle of 30 degrees. Right is then
// direction x up = (1, 0, 0), so the expected values below can be worked out by hand.
const char* const kStandard = "0 0 5  0 0 -1  0 1 0  30";

}  // namespace

TEST(CameraRead, BuildsAnOrthonormalFrame) {
    struct Case {
        const char* text;
        Vector3 direction, up, right;
    };
    // The last case looks along (1, 0, -1), of length sqrt(2), so its unit direction is (s, 0, -s)
    // and right, direction x up, is (s, 0, s).
    const double s = 1 / std::sqrt(2.0);
    const Case cases[] = {
        {kStandard, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // Only the part of up perpendicular to the direction survives.
        {"0 0 5  0 0 -1  0 2 1  30", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"1 2 3  0 0 -7  0 0.5 0  45", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"0 0 0  1 0 -1  0 1 0  20", {s, 0, -s}, {0, 1, 0}, {s, 0, s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string messages;
        const Camera camera = readCamera(c.text, &messages);
        EXPECT_EQ(messages, "");
        expectNear(camera.direction(), c.direction, "direction");
        expectNear(camera.up(), c.up, "up");
        expectNear(camera.right(), c.right, "right");
    }
    const Camera camera = readCamera(kStandard);
    // Position and angle are taken over as read, with no arithmetic, so exact comparison holds.
    EXPECT_EQ(camera.position(), Point3(0, 0, 5));
    EXPECT_EQ(camera.halfHeightAngle(), 30.0);
}

TEST(CameraRead, StreamFailureIsReported) {
    std::string messages;
    // The text ends after two numbers of the up vector, leaving its third number and the angle
    // missing. The message is searched for rather than compared whole, so other messages may stand
    // beside it.
    readCamera("0 0 5  0 0 -1  0 1", &messages);
    EXPECT_NE(messages.find("ERROR: Camera: unknown stream failure\n"), std::string::npos) << messages;

    // Calls read directly on a stream the test owns, since the fail state has to remain visible to
    // whoever passed the stream in.
    Camera camera;
    std::istringstream in("0 0 5  0 0 -1");
    CaptureStderr capture;
    camera.read(in);
    EXPECT_TRUE(in.fail());
}

TEST(CameraRead, DirectionParallelToUpReportsAndStaysZero) {
    std::string messages;
    // Up (0, 3, 0) is a multiple of the direction (0, 1, 0): their cross product is zero, and
    // nothing of up is left once its part along the direction is removed.
    const Camera camera = readCamera("0 0 0  0 1 0  0 3 0  30", &messages);
    // right and up are zero vectors: two normalisation messages, no failure.
    EXPECT_EQ(messages, "Cannot normalize 0-length vector \nCannot normalize 0-length vector \n");
    EXPECT_EQ(camera.right(), Vector3(0, 0, 0));
    EXPECT_EQ(camera.up(), Vector3(0, 0, 0));
    expectNear(camera.direction(), Vector3(0, 1, 0), "direction");
}

TEST(CameraWrite, FiveLinesWithTheUnitVectors) {
    // The direction (0, 0, -2) and the slanted up (0, 2, 1) are deliberately not unit vectors, so
    // the output shows that the computed frame is written and not the numbers given.
    const Camera camera = readCamera("0 0 5  0 0 -2  0 2 1  30");
    std::ostringstream out;
    out << camera;
    EXPECT_EQ(out.str(), "#camera \n   0 0 5\n   0 0 -1\n   0 1 0\n   30\n");

    // What is written reads back as the same camera.
    const Camera again = readCamera(out.str().substr(std::string("#camera").size()));
    expectSame(again, camera);
    // Checked on its own because expectSame does not compare angles.
    EXPECT_EQ(again.halfHeightAngle(), 30.0);
}

TEST(CameraNavigation, RotateOnlyWhileNavigating) {
    Camera camera = readCamera(kStandard);
    const Camera reference = readCamera(kStandard);
    camera.rotate(0.3, 0.2);
    camera.roll(0.5);
    expectSame(camera, reference);

    // An empty drag must switch turning off again, so the same two calls still change nothing
    // afterwards.
    camera.beginNavigation();
    camera.endNavigation();
    camera.rotate(0.3, 0.2);
    camera.roll(0.5);
    expectSame(camera, reference);
}

// A click in the window is a turn by nothing: the camera, its numbers and
// the way it is written back stay exactly as read, for both forms; a drag
// that comes back to where it began gives the frame it began with.
TEST(CameraNavigation, ATurnByNothingLeavesTheCameraExactlyAsItWas) {
    for (const char* text : {"0 1 6  0 -0.28 -0.96  0 1 0  30", "-l -- 0 1 6  0 1 2  0 3 0  50"}) {
        Camera camera = readCamera(text);
        // Both outputs are kept as text, from the stream operator and from writeValues, so a
        // change in any printed digit shows.
        std::ostringstream before;
        before << camera;
        std::ostringstream numbersBefore;
        camera.writeValues(numbersBefore, 100, 100);
        camera.beginNavigation();
        camera.rotate(0.0, 0.0);
        camera.endNavigation();
        camera.beginNavigation();
        camera.orbit(Point3(0, 0, 0), 0.0, 0.0);
        camera.endNavigation();
        std::ostringstream after;
        after << camera;
        std::ostringstream numbersAfter;
        camera.writeValues(numbersAfter, 100, 100);
        EXPECT_EQ(after.str(), before.str()) << text;
        EXPECT_EQ(numbersAfter.str(), numbersBefore.str()) << text;

        const Camera read = readCamera(text);
        camera.beginNavigation();
        camera.rotate(0.25, -0.125);
        // The turns add up to exactly zero, hence the exact comparisons below. Applying each turn
        // to the already turned frame would leave rounding errors and fail them.
        camera.rotate(-0.25, 0.125);
        camera.endNavigation();
        EXPECT_EQ(camera.direction(), read.direction()) << text;
        EXPECT_EQ(camera.up(), read.up()) << text;
        EXPECT_EQ(camera.right(), read.right()) << text;
    }
}

TEST(CameraNavigation, AnglesAccumulateOnTheSavedFrame) {
    struct Step {
        double dx, dy;
    };
    Camera twice = readCamera(kStandard);
    twice.beginNavigation();
    twice.rotate(0.1, 0.0);
    twice.rotate(0.1, 0.0);

    Camera once = readCamera(kStandard);
    once.beginNavigation();
    once.rotate(0.2, 0.0);
    expectSame(twice, once);

    // Any path with the same total gives the same camera, both axes at once.
    Camera wandering = readCamera(kStandard);
    wandering.beginNavigation();
    // The steps sum to 0.4 - 0.3 + 0.2 = 0.3 and -0.1 + 0.5 + 0.1 = 0.5, the single turn given to
    // direct.
    for (const Step s : {Step{0.4, -0.1}, Step{-0.3, 0.5}, Step{0.2, 0.1}}) wandering.rotate(s.dx, s.dy);
    Camera direct = readCamera(kStandard);
    direct.beginNavigation();
    direct.rotate(0.3, 0.5);
    expectSame(wandering, direct);

    // A new drag starts from the frame the last one left.
    direct.endNavigation();
    direct.beginNavigation();
    direct.rotate(0.1, 0.0);
    // wandering still stands at the totals 0.3 and 0.5, so a further 0.1 on direct must show as a
    // difference in x.
    EXPECT_GT(std::fabs(direct.direction()[0] - wandering.direction()[0]), 1e-3);
}

TEST(CameraNavigation, PositiveTurnLooksTowardsPositiveX) {
    for (const double theta : {0.1, 0.5, 1.0, -0.7}) {
        Camera camera = readCamera(kStandard);
        camera.beginNavigation();
        camera.rotate(theta, 0.0);
        SCOPED_TRACE(theta);
        // With theta = 0.5 the direction is about (0.479, 0, -0.878); the negative angle swings it
        // towards -x instead.
        expectNear(camera.direction(), Vector3(std::sin(theta), 0, -std::cos(theta)), "direction");
        expectNear(camera.up(), Vector3(0, 1, 0), "up");
        EXPECT_EQ(camera.position(), Point3(0, 0, 5));
    }
    // The vertical turn tilts the view about right, keeping the frame unit.
    Camera camera = readCamera(kStandard);
    camera.beginNavigation();
    camera.rotate(0.0, 0.4);
    EXPECT_NEAR(camera.direction()[0], 0.0, 1e-12);
    // The absolute value checks only the size of the tilt, sin(0.4), about 0.389, and leaves its
    // sign open.
    EXPECT_NEAR(std::fabs(camera.direction()[1]), std::sin(0.4), 1e-12);
    EXPECT_NEAR(camera.direction().dot(camera.up()), 0.0, 1e-12);
    expectNear(camera.right(), Vector3(1, 0, 0), "right");
}

TEST(CameraNavigation, RollTurnsUpAboutTheDirection) {
    Camera camera = readCamera(kStandard);
    camera.beginNavigation();
    camera.roll(M_PI / 2);
    // A turn by -pi/2 about (0, 0, -1) takes up (0, 1, 0) to (-1, 0, 0).
    expectNear(camera.up(), Vector3(-1, 0, 0), "up after a quarter roll");
    expectNear(camera.right(), Vector3(0, 1, 0), "right after a quarter roll");
    expectNear(camera.direction(), Vector3(0, 0, -1), "direction");

    // Still the same drag, so these rolls add to the first: pi/2 + pi/2 + pi is a full turn and
    // the frame must come back.
    camera.roll(M_PI / 2);
    camera.roll(M_PI);
    expectNear(camera.up(), Vector3(0, 1, 0), "up after 2 pi");
    expectNear(camera.right(), Vector3(1, 0, 0), "right after 2 pi");
    expectNear(camera.direction(), Vector3(0, 0, -1), "direction after 2 pi");
    EXPECT_EQ(camera.position(), Point3(0, 0, 5));
}

TEST(CameraNavigation, TranslateMovesAlongTheFrame) {
    struct Case {
        double a, b, c;
        Point3 expected;
    };
    // The new position is (0, 0, 5) - a right + b up - c direction. For (2, -3, 0.5) that is (-2,
    // -3, 5.5), and these numbers are exact in binary, so equality can be used.
    const Case cases[] = {
        {1, 0, 0, {-1, 0, 5}},  // by -right
        {0, 1, 0, {0, 1, 5}},   // by +up
        {0, 0, 1, {0, 0, 6}},   // by -direction
        {2, -3, 0.5, {-2, -3, 5.5}},
    };
    for (const Case& c : cases) {
        Camera camera = readCamera(kStandard);
        camera.translate(c.a, c.b, c.c);  // works without navigating
        EXPECT_EQ(camera.position(), c.expected) << c.a << ' ' << c.b << ' ' << c.c;
        EXPECT_EQ(camera.direction(), Vector3(0, 0, -1));
    }
}

namespace {

// Exact on purpose, unlike expectSame, and it includes the half-height angle: a difference in the
// last bit counts.
bool sameFrame(const Camera& a, const Camera& b) {
    return a.position() == b.position() && a.direction() == b.direction() && a.up() == b.up() &&
           a.right() == b.right() && a.halfHeightAngle() == b.halfHeightAngle();
}

// Passes the camera through text, so it can match exactly only if writeValues prints enough digits
// to restore each double.
Camera readBack(const Camera& camera) {
    std::ostringstream numbers;
    camera.writeValues(numbers, 100, 100);
    return readCamera(numbers.str());
}

}  // namespace

// The camera the live view traces, settled(), is the camera a scene given
// its reported numbers (writeValues) reads, bit for bit: the file's own
// camera as read, moved or not, and a turned one.
TEST(CameraSettled, ReadingTheReportedNumbersGivesTheSameCamera) {
    // Apart from the standard one, these have directions and up vectors that are neither unit
    // length nor perpendicular, so that normalising them involves rounding.
    const char* const cameras[] = {kStandard, "0.3 0.9 5.5  -0.05 -0.035 -1  0.02 1 0.065  27",
                                   "1 2 3  0.1 -0.2 -0.7  0.3 1 0.2  22.5", "0 0 0  2 3 -5  -1 2 0.5  40"};
    for (const char* text : cameras) {
        SCOPED_TRACE(text);
        Camera asRead = readCamera(text);
        EXPECT_TRUE(sameFrame(asRead.settled(), asRead));
        EXPECT_TRUE(sameFrame(readBack(asRead.settled()), asRead));

        asRead.translate(0.25, -0.5, 1.0);
        EXPECT_TRUE(sameFrame(asRead.settled(), asRead));
        EXPECT_TRUE(sameFrame(readBack(asRead.settled()), asRead));

        Camera turned = asRead;
        turned.beginNavigation();
        turned.rotate(0.3, -0.2);
        turned.endNavigation();
        const Camera settled = turned.settled();
        // The settled camera is compared with its own reading and not with turned: reading
        // normalises the frame again, which may shift the last bits of a turned one.
        EXPECT_TRUE(sameFrame(readBack(settled), settled));
    }
}

TEST(CameraLookAt, ReadsTheEyeTheTargetTheUpVectorAndTheHorizontalAngle) {
    struct Case {
        const char* text;
        Point3 eye;
        Vector3 direction, up;
        double horizontal;
    };
    const double s = 1 / std::sqrt(2.0);
    // The direction is target minus eye: in the second case (2, 2, 2) - (1, 2, 3) = (1, 0, -1),
    // which normalises to (s, 0, -s).
    const Case cases[] = {
        {"-l -- 0 0 5  0 0 0  0 1 0  60", {0, 0, 5}, {0, 0, -1}, {0, 1, 0}, 60},
        {"  -l --  1 2 3  2 2 2  0 5 0  90", {1, 2, 3}, {s, 0, -s}, {0, 1, 0}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string messages;
        const Camera camera = readCamera(c.text, &messages);
        EXPECT_EQ(messages, "");
        EXPECT_EQ(camera.position(), c.eye);
        expectNear(camera.direction(), c.direction, "direction");
        expectNear(camera.up(), c.up, "up");
        EXPECT_EQ(camera.horizontalAngle(), c.horizontal);
        // Without a picture size the half-height angle is not known in this form, and 0 stands for
        // that.
        EXPECT_EQ(camera.halfHeightAngle(), 0.0);
        // Square pixels: the half-width's tangent over the width is the
        // half-height's over the height.
        for (const int height : {100, 50, 300}) {
            // For 60 degrees across 200 x 100 pixels, tan(30) x 100 / 200 is about 0.289, a
            // half-height angle of about 16.1 degrees.
            const double tanHalfHeight = std::tan(camera.halfHeightAngle(200, height) * M_PI / 180);
            EXPECT_NEAR(tanHalfHeight / height, std::tan(c.horizontal / 2 * M_PI / 180) / 200, 1e-15);
        }
    }
    // The half-height form keeps its angle at any size.
    EXPECT_EQ(readCamera(kStandard).halfHeightAngle(640, 480), 30.0);
    EXPECT_EQ(readCamera(kStandard).horizontalAngle(), 0.0);
}

TEST(CameraLookAt, RefusesAFieldOfViewOutsideZeroTo180) {
    // Both limits are refused themselves, along with a value on either side of the range.
    for (const char* angle : {"0", "180", "-30", "400"}) {
        SCOPED_TRACE(angle);
        Camera camera = readCamera(kStandard);
        // The eye (9, 9, 9) differs from the standard one, so a camera partly overwritten before
        // the refusal would be noticed.
        std::istringstream in(std::string("-l -- 9 9 9  0 0 0  0 1 0  ") + angle);
        CaptureStderr capture;
        in >> camera;
        EXPECT_EQ(capture.text(), "ERROR: Camera: horizontal field of view " + std::string(angle) +
                                      ": it must be above 0 and below 180 degrees; the camera stays as it was\n");
        EXPECT_EQ(camera.position(), Point3(0, 0, 5));
        EXPECT_EQ(camera.halfHeightAngle(), 30.0);
    }
}

TEST(CameraLookAt, IsWrittenAsGivenUntilItMoves) {
    Camera camera = readCamera("-l -- 0 1 6  0 1 2  0 3 0  50");
    std::ostringstream given;
    given << camera;
    // The up vector comes back as 0 3 0, not normalised, because an unmoved camera repeats its
    // input.
    EXPECT_EQ(given.str(), "#camera -l --\n   0 1 6\n   0 1 2\n   0 3 0\n   50\n");
    // Turned half round and moved: the eye, a point as far ahead, the up vector of now.
    camera.beginNavigation();
    camera.rotate(M_PI, 0);
    camera.endNavigation();
    // The half turn makes the camera look along +z, and moving up by 1 puts the eye at (0, 2, 6).
    camera.translate(0, 1, 0);
    std::ostringstream moved;
    moved << camera;
    Camera again = readCamera(moved.str().substr(std::string("#camera").size()));
    EXPECT_EQ(moved.str().rfind("#camera -l --\n", 0), 0u) << moved.str();
    expectSame(again, camera);
    // The target still lies 4 ahead of the eye, now behind where it began.
    std::istringstream lines(moved.str());
    std::string line;
    // Skips the tag line and the eye line; the third line holds the target.
    std::getline(lines, line);
    std::getline(lines, line);
    Point3 target;
    lines >> target[0] >> target[1] >> target[2];
    // The eye started 4 from its target, so the new one is (0, 2, 6) + 4 (0, 0, 1) = (0, 2, 10).
    // Building the vector from the origin turns the point into something expectNear accepts.
    expectNear(Vector3(Point3(0, 0, 0), target), Vector3(0, 2, 10), "target");
    EXPECT_EQ(again.horizontalAngle(), 50.0);
}

// Turning about a point carries the eye round it with the frame: the point
// keeps its place in the camera's frame, so the picture shows it where it
// was, and its distance from the eye stays.
TEST(CameraNavigation, OrbitKeepsTheCentreWhereTheViewShowsIt) {
    const struct {
        const char* camera;
        Point3 centre;
        double dx, dy;
    } cases[] = {
        {kStandard, Point3(0, 0, 1), 0.6, 0.0},
        {kStandard, Point3(0.3, -0.2, 0.5), 0.4, -0.3},
        {"1 2 3  0.1 -0.2 -0.7  0.3 1 0.2  22.5", Point3(1.5, 1.2, -1), -0.25, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        Camera camera = readCamera(c.camera);
        // Gives the centre's coordinates along right, up and direction as seen from the eye. In
        // the first case the offset is (0, 0, -4), which becomes (0, 0, 4).
        const auto inFrame = [&](const Camera& cam) {
            const Vector3 offset(cam.position(), c.centre);
            return Vector3(offset.dot(cam.right()), offset.dot(cam.up()), offset.dot(cam.direction()));
        };
        const Vector3 before = inFrame(camera);
        camera.beginNavigation();
        // The turn is made in two halves, so the orbit also has to accumulate its angles within
        // one drag.
        camera.orbit(c.centre, c.dx * 0.5, c.dy * 0.5);
        camera.orbit(c.centre, c.dx * 0.5, c.dy * 0.5);
        camera.endNavigation();
        expectNear(inFrame(camera), before, "centre in the frame");
        // A camera that had not moved would pass the check above too, so the eye must have
        // travelled. In the first case it goes 2 x 4 x sin(0.3), about 2.36.
        EXPECT_GT(Vector3(readCamera(c.camera).position(), camera.position()).length(), 0.01);
    }
}
