// The quality percentage of passwords and the check of a new password typed
// twice.
#include "task/password_quality.h"

#include <gtest/gtest.h>

namespace corvasta {
namespace {

TEST(PasswordQuality, TableOfPasswords)
{
    const struct {
        const char* pwd;
        int quality;
    } cases[] = {
        {"", -1},             // nothing
        {"     ", -1},        // blanks only count as nothing
        {"aaa", -1},          // repeats outweigh the length
        {"abc", 1},           // 12 - 3 letters only - 4 runs - 3 sequence = 2
        {"a b c", 1},         // blanks are removed before counting
        {"Password1", 41},    // 68 - 2 repeat weight - 12 lower-case runs = 54
        {"123456", -1},       // 24 - 6 numbers only - 10 digit runs - 12 for four sequences
        {"cba", 1},           // a sequence backwards counts as well
        {"x9!Kq#2m", 61},     // all classes, no runs: 94
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pwd);
        EXPECT_EQ(PasswordQuality(QString::fromUtf8(c.pwd)), c.quality);
    }
}

TEST(PasswordQuality, TraitsOfAMixedPassword)
{
    const TPasswordTraits t = CountPasswordTraits(QStringLiteral("Ab1!ab 1"));
    EXPECT_EQ(t.Length, 7);  // the blank is gone
    EXPECT_EQ(t.Upper, 1);
    EXPECT_EQ(t.Lower, 3);
    EXPECT_EQ(t.Digits, 2);
    EXPECT_EQ(t.Symbols, 1);
    EXPECT_EQ(t.Middle, 2);  // "1" and "!"; the last "1" stands at the end
    EXPECT_EQ(t.ConsecLower, 1);
    EXPECT_EQ(t.SeqLetters, 0);
    EXPECT_EQ(t.Requirements, 4);
    EXPECT_EQ(t.LettersOnly, 0);
    EXPECT_EQ(t.NumbersOnly, 0);
    EXPECT_EQ(t.Repeats, 4);  // b and 1 twice each; "A" and "a" differ
}

TEST(PasswordQuality, TheScoreCurve)
{
    // Scores set directly: only the length counts (4 per character).
    const struct {
        int length;
        int quality;
    } cases[] = {{0, -1}, {25, 63}, {50, 86}, {125, 99}, {1000, 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TPasswordTraits t;
        t.Length = c.length;
        EXPECT_EQ(RatePasswordTraits(t), c.quality);
    }
}

TEST(PasswordQuality, TheBarReadsZeroBelowTheMinimumLength)
{
    const QString nine = QStringLiteral("x9!Kq#2mZ");
    ASSERT_GT(PasswordQuality(nine), 0);
    EXPECT_EQ(QualityBarValue(nine, 10), 0);
    EXPECT_EQ(QualityBarValue(nine, 9), PasswordQuality(nine));
    EXPECT_EQ(QualityBarValue(QString(), 0), -1);
}

TEST(PasswordQuality, CheckOfANewPasswordTypedTwice)
{
    using C = TNewPasswordCheck;
    const struct {
        const char* pwd;
        const char* repeated;
        int minLen;
        C result;
    } cases[] = {
        {"secret", "secret", 8, C::TooShort},
        {"", "", 8, C::Ok},  // no password at all is allowed
        {"longenough", "longenough", 8, C::Ok},
        {"longenough", "longenougH", 8, C::Mismatch},
        {"short", "other", 8, C::TooShort},  // the length is told first
        {"", "typed", 8, C::Mismatch},       // an empty first field is no short password
        {"abc", "abc", 0, C::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pwd) + "/" + c.repeated);
        EXPECT_EQ(CheckNewPassword(QString::fromUtf8(c.pwd), QString::fromUtf8(c.repeated), c.minLen), c.result);
    }
}

}  // namespace
}  // namespace corvasta
