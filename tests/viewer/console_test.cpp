// Console answers: what each kind of read takes, and that the input is
// ready for the next prompt after a good, a bad or a missing answer.
#include "viewer/console.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lexer/limits.h"

namespace {

// Reads up to the first NUL, so the field must be terminated; whatever lies after the NUL is not
// compared.
std::string text(const PathField& field) { return field.data(); }

TEST(ConsoleLineTest, TakesTheWholeLineAndLeavesTheNext) {
    std::istringstream in("my scene.ray  \nnext line\n");
    PathField field{};
    ASSERT_TRUE(readLineAnswer(in, field));
    // The two trailing blanks stay: a line answer is not trimmed.
    EXPECT_EQ(text(field), "my scene.ray  ");
    ASSERT_TRUE(readLineAnswer(in, field));
    EXPECT_EQ(text(field), "next line");
    EXPECT_FALSE(readLineAnswer(in, field));
    // A failed read empties the field, so the previous answer, "next line", cannot be taken for a
    // new one.
    EXPECT_EQ(text(field), "");
    EXPECT_FALSE(readLineAnswer(in, field));  // at the end, every read fails again
}

TEST(ConsoleLineTest, RefusesLinesThatDoNotFitAndRecovers) {
    // One byte of the field is for the terminating NUL, so kPathCapacity - 1 characters are the
    // longest answer that fits and one more is refused.
    const std::string fits(RenderOptions::kPathCapacity - 1, 'a');
    const std::string tooLong(RenderOptions::kPathCapacity, 'b');
    std::istringstream in(fits + "\n" + tooLong + "\nafter\n" + tooLong + "c");
    PathField field{};
    ASSERT_TRUE(readLineAnswer(in, field));
    EXPECT_EQ(text(field), fits);
    // The refused line must be consumed up to its line end, or the next read would return leftover
    // b's instead of "after".
    EXPECT_FALSE(readLineAnswer(in, field));
    EXPECT_EQ(text(field), "");
    ASSERT_TRUE(readLineAnswer(in, field));
    EXPECT_EQ(text(field), "after");
    EXPECT_FALSE(readLineAnswer(in, field));  // too long, without a line end
    EXPECT_FALSE(readLineAnswer(in, field));
}

TEST(ConsoleWordTest, TakesOneWordAndDropsTheRestOfTheLine) {
    std::istringstream in("   out.bmp and more\n\n  second.ray\nlast");
    PathField field{};
    ASSERT_TRUE(readWordAnswer(in, field));
    EXPECT_EQ(text(field), "out.bmp");
    ASSERT_TRUE(readWordAnswer(in, field));  // blank lines are skipped
    EXPECT_EQ(text(field), "second.ray");
    // The last word has no line end after it; reaching the end of input while dropping the rest of
    // the line is no failure.
    ASSERT_TRUE(readWordAnswer(in, field));
    EXPECT_EQ(text(field), "last");
    EXPECT_FALSE(readWordAnswer(in, field));
    EXPECT_FALSE(readWordAnswer(in, field));
}

TEST(ConsoleWordTest, RefusesWordsThatDoNotFit) {
    const std::string fits(RenderOptions::kPathCapacity - 1, 'a');
    const std::string tooLong(RenderOptions::kPathCapacity, 'b');
    std::istringstream in(tooLong + " x\n" + fits + "\n" + tooLong);
    PathField field{};
    // The " x" goes with the refused word; left behind, it would be the next answer.
    EXPECT_FALSE(readWordAnswer(in, field));
    EXPECT_EQ(text(field), "");
    ASSERT_TRUE(readWordAnswer(in, field));
    EXPECT_EQ(text(field), fits);
    EXPECT_FALSE(readWordAnswer(in, field));
}

TEST(ConsoleNumberTest, ABadAnswerFailsOnceAndTheNextPromptWorks) {
    std::istringstream in("abc 5\n7 trailing words\n2.5x\n-4 9 extra\nrest of input\n");
    int value = 3;
    // The whole line "abc 5" is dropped, so the 5 is not picked up by the next read, which gives
    // 7.
    EXPECT_FALSE(readNumberAnswer(in, value));
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(readNumberAnswer(in, value));
    EXPECT_EQ(value, 7);
    double limit = 0.0;
    // The number ends at the first character that cannot belong to it: "2.5x" gives 2.5 and the x
    // is dropped with the line.
    ASSERT_TRUE(readNumberAnswer(in, limit));
    EXPECT_DOUBLE_EQ(limit, 2.5);
    int width = 0, height = 0;
    ASSERT_TRUE(readNumberAnswer(in, width, height));
    EXPECT_EQ(width, -4);
    EXPECT_EQ(height, 9);
    // The line end after a number is gone: a line read gets the next line.
    PathField field{};
    ASSERT_TRUE(readLineAnswer(in, field));
    EXPECT_EQ(text(field), "rest of input");
}

TEST(ConsoleNumberTest, HalfAPairFailsAndKeepsBoth) {
    std::istringstream in("12 x\n");
    int width = 1, height = 2;
    // The 12 is read before the x fails, yet width stays 1: the pair is stored only when both
    // numbers are good.
    EXPECT_FALSE(readNumberAnswer(in, width, height));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 2);
    EXPECT_FALSE(readNumberAnswer(in, width));  // end of input
    EXPECT_EQ(width, 1);
}

TEST(UnquoteNameTest, RemovesTheQuotes) {
    // Only a leading quote matters: the name then runs to the next quote, or to the end if there
    // is none.
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {
        {"\"my scene.ray\"", "my scene.ray"},
        {"\"my scene.ray\" trailing", "my scene.ray"},
        {"\"unclosed name", "unclosed name"},
        {"\"\"", ""},
        {"\"", ""},
        {"plain name.ray", "plain name.ray"},
        {"inner \"quotes\" stay", "inner \"quotes\" stay"},
        {"", ""},
    };
    for (const auto& c : cases) {
        PathField field{};
        ASSERT_TRUE(copyName(field.data(), field.size(), c.typed));
        unquoteName(field);
        EXPECT_EQ(text(field), c.name) << c.typed;
    }
}

TEST(UnquoteNameTest, WorksOnAFullField) {
    PathField field{};
    field.fill('x');
    field[0] = '"';
    // fill() overwrote the terminator too. With the quote first and the NUL last, kPathCapacity -
    // 2 x's remain, and with no closing quote the NUL alone ends the name.
    field.back() = '\0';
    unquoteName(field);
    EXPECT_EQ(text(field), std::string(RenderOptions::kPathCapacity - 2, 'x'));
}

}  // namespace
