#include "foundation/system_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace corvasta;

TEST(SystemErrorMessage, AppendsTheCodeInUpperCaseHex)
{
    EXPECT_EQ(SystemErrorMessage(5), QStringLiteral("Access is denied. (0x00000005)"));
    // The HRESULT wrapping the same Win32 error reads like it, with its own code.
    EXPECT_EQ(SystemErrorMessage(0x80070005), QStringLiteral("Access is denied. (0x80070005)"));
    EXPECT_EQ(SystemErrorMessage(ERROR_DISK_FULL), QStringLiteral("There is not enough space on the disk. (0x00000070)"));
}

TEST(SystemErrorMessage, UnknownCodesGiveTheErrorCodeText)
{
    EXPECT_EQ(SystemErrorMessage(0x8004ABCD), QStringLiteral("Error code = 0x8004ABCD"));
    EXPECT_EQ(SystemErrorMessage(0xFFFF), QStringLiteral("Error code = 0x0000FFFF"));
}

TEST(SystemErrorMessage, ErrnoWithoutCounterpartUsesTheLibraryText)
{
    const SysError code = ErrnoToSysError(EPROTO);
    EXPECT_EQ(code & ErrnoErrorMask, ErrnoErrorBase);
    const QString text = SystemErrorMessage(code);
    EXPECT_FALSE(text.startsWith(QStringLiteral("Error code")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(")")));
}

TEST(SysErrors, ErrnoMapsToTheProgramsErrorValues)
{
    const struct {
        int e;
        bool dir;
        SysError expected;
    } cases[] = {
        {0, false, 0},
        {ENOENT, false, 2},
        {ENOTDIR, false, 3},
        {EACCES, false, 5},
        {EPERM, false, 5},
        {EBUSY, false, 32},
        {ENOSPC, false, 112},
        {EDQUOT, false, 112},
        {EEXIST, false, 80},
        {EEXIST, true, 183},
        {ENAMETOOLONG, false, 206},
        {ENOTEMPTY, false, 145},
        {EXDEV, false, 17},
        {EIO, false, 1117},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrnoToSysError(c.e, c.dir), c.expected) << c.e;
}

TEST(SysErrors, CodeTestsReadTheLowSixteenBits)
{
    EXPECT_TRUE(IsNoError(0));
    EXPECT_TRUE(IsNoError(0x80070000));
    EXPECT_FALSE(IsError(0x80070000));
    EXPECT_TRUE(IsError(5));
    EXPECT_TRUE(IsErrorCode(0x80070002, 2));
    EXPECT_TRUE(IsErrorCode(2, 2));
    EXPECT_FALSE(IsErrorCode(3, 2));
}

TEST(SysErrors, SeparatorSwaps)
{
    EXPECT_EQ(BackslashesToSlashes(QStringLiteral("a\\b\\c")), QStringLiteral("a/b/c"));
    EXPECT_EQ(SlashesToBackslashes(QStringLiteral("a/b/c")), QStringLiteral("a\\b\\c"));
    EXPECT_EQ(BackslashesToSlashes(QStringLiteral("abc")), QStringLiteral("abc"));
}
