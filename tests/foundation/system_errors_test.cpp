/*
 * Checks how error values are turned into text and how errno values are mapped to the program's
 * own codes. ErrnoToSysError picks a Win32-style number where there is a counterpart and otherwise
 * moves the errno into a range of its own. SystemErrorMessage then produces the wording and
 * appends the code it was given in hexadecimal. The remaining tests cover the predicates that read
 * the low 16 bits and the two path separator conversions.
 */
#include "foundation/system_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <locale.h>

using namespace corvasta;

TEST(SystemErrorMessage, AppendsTheCodeInUpperCaseHex)
{
    EXPECT_EQ(SystemErrorMessage(5), QStringLiteral("Permission denied. (0x00000005)"));
    // The HRESULT wrapping the same Win32 error reads like it, with its own code.
    EXPECT_EQ(SystemErrorMessage(0x80070005), QStringLiteral("Permission denied. (0x80070005)"));
    EXPECT_EQ(SystemErrorMessage(ERROR_DISK_FULL), QStringLiteral("No space left on device. (0x00000070)"));
}

// An error the system reported reads as the system words it, whatever code
// it is kept under: the text is strerror's (in the C locale) for that errno.
TEST(SystemErrorMessage, ErrnoErrorsSpeakTheSystemsWords)
{
    // Each row gives the errno, the expected sentence and the code after mapping. The code has to
    // be listed separately because it differs from the errno: ENOSPC is kept as 0x70, for example.
    const struct {
        int e;
        const char* text;
        const char* code;
    } cases[] = {
        {ENOENT, "No such file or directory.", "0x00000002"},
        {EACCES, "Permission denied.", "0x00000005"},
        {ENOSPC, "No space left on device.", "0x00000070"},
        {EROFS, "Read-only file system.", "0x00000013"},
        {ENAMETOOLONG, "File name too long.", "0x000000CE"},
        {ENOTEMPTY, "Directory not empty.", "0x00000091"},
        {EEXIST, "File exists.", "0x00000050"},
        {EXDEV, "Invalid cross-device link.", "0x00000011"},
        {EBUSY, "Device or resource busy.", "0x00000020"},
        {EAGAIN, "Resource temporarily unavailable.", "0x00000021"},
        {EIO, "Input/output error.", "0x0000045D"},
        {EMFILE, "Too many open files.", "0x00000004"},
        {ENOMEDIUM, "No medium found.", "0x00000015"},
        {EINVAL, "Invalid argument.", "0x00000057"},
        {EFBIG, "File too large.", "0x000000DF"},
        {ELOOP, "Too many levels of symbolic links.", "0x00000781"},
        {ETIMEDOUT, "Connection timed out.", "0x000005B4"},
        {ECONNREFUSED, "Connection refused.", "0x000004C9"},
    };
    // A separate locale object fixes the language of strerror_l without changing the locale of the
    // process, so the table holds on a system set to another language.
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    ASSERT_NE(c, locale_t(nullptr));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        // Compares the table itself with the C library first, so that a failure here points to the
        // library's wording and not to SystemErrorMessage.
        EXPECT_EQ(QString::fromLatin1(strerror_l(k.e, c)) + QLatin1Char('.'), QString::fromLatin1(k.text));
        EXPECT_EQ(SystemErrorMessage(ErrnoToSysError(k.e)),
                  QStringLiteral("%1 (%2)").arg(QString::fromLatin1(k.text), QString::fromLatin1(k.code)));
    }
    freelocale(c);
}

TEST(SystemErrorMessage, UnknownCodesGiveTheErrorCodeText)
{
    // No text is known for either value, so the code alone is shown, padded to eight digits:
    // 0xFFFF becomes 0x0000FFFF.
    EXPECT_EQ(SystemErrorMessage(0x8004ABCD), QStringLiteral("Error code = 0x8004ABCD"));
    EXPECT_EQ(SystemErrorMessage(0xFFFF), QStringLiteral("Error code = 0x0000FFFF"));
}

TEST(SystemErrorMessage, ErrnoWithoutCounterpartUsesTheLibraryText)
{
    const SysError code = ErrnoToSysError(EPROTO);
    // The bits under the mask tell that an errno is stored here rather than a Win32 number.
    EXPECT_EQ(code & ErrnoErrorMask, ErrnoErrorBase);
    const QString text = SystemErrorMessage(code);
    // The exact wording is left open; it is enough that a real text was found and the code in
    // parentheses follows it.
    EXPECT_FALSE(text.startsWith(QStringLiteral("Error code")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(")")));
}

// The mapping is not one to one: EACCES and EPERM share 5, and ENOSPC and EDQUOT share 112. EEXIST
// depends on the second argument, giving 183 for a directory and 80 otherwise.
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
    // The upper half is ignored, so this value counts as success although its top bit is set.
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
