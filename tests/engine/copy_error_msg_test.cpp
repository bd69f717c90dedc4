/*
 * Pins how an engine code becomes a message. A code packs three parts: the low byte is the number,
 * the hex digit above it the severity and the next one the action, so 0x4127 reads as number 0x27,
 * severity 1 (Error) and action 4 (Zip). Further tests cover file names in the text, the severity
 * checks and system errors.
 */
#include "engine/copy_error_msg.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(GetCopyErrorMsg, CodesWithoutName)
{
    // Number 0 gives the success text and drops the severity but not the action: 0x0300 has no
    // prefix, while 0x1100 still ends in (-> Copy). An unknown number prints the whole code in
    // eight hex digits, which turns -1 into $FFFFFFFF.
    const struct {
        EngineError code;
        const char* expected;
    } cases[] = {
        {0x020F, "Warning - Timestamp could not be set"},
        {0x2080, "Terminated by user (-> gzip)"},
        {0x1128, "Error - Unknown error code ($00001128) (-> Copy)"},
        {0x0300, "The operation completed successfully"},
        {0x030E, "Error(2) - File not found"},
        {0x0200, "The operation completed successfully"},
        {0x1100, "The operation completed successfully (-> Copy)"},
        {0x0408, "Illegal file header"},                  // severity 0x400: no prefix
        {0x8108, "Error - Illegal file header"},          // action 0x8000: no action part
        {0xF208, "Warning - Illegal file header"},
        {0x0008, "Illegal file header"},                  // bare number: no severity
        {0x4127, "Error - Could not rename file (-> Zip)"},
        {0x7121, "Error - Could not extract file (-> Unzip)"},
        {0x5107, "Error - Low disk space (-> Encrypt)"},
        {0x6111, "Error - Timeout error on copying file (-> Decrypt)"},
        {0x3109, "Error - Corrupt file (-> gunzip)"},
        {0x0080, "Terminated by user"},
        {0x00FF, "Unknown error code ($000000FF)"},
        {-1, "Unknown error code ($FFFFFFFF)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetCopyErrorMsg(c.code), QString::fromUtf8(c.expected)) << std::hex << c.code;
}

TEST(GetCopyErrorMsg, NamesAndActions)
{
    const QString a = QStringLiteral("/home/me/a.txt");
    const QString b = QStringLiteral("/backup/a.txt");
    EXPECT_EQ(GetCopyErrorMsg(0x0102, a), QStringLiteral("Error - Could not open file: \"/home/me/a.txt\""));
    EXPECT_EQ(GetCopyErrorMsg(0x0102, a, b),
              QStringLiteral("Error - Could not open file: \"/home/me/a.txt\" (/backup/a.txt)"));
    EXPECT_EQ(GetCopyErrorMsg(0x1102, a), QStringLiteral("Error - Could not open file: \"/home/me/a.txt\" (-> Copy)"));
    EXPECT_EQ(GetCopyErrorMsg(0x1102, a, b),
              QStringLiteral("Error - Could not open file: \"/home/me/a.txt\" (/backup/a.txt) (-> Copy)"));
    // A second name without the first is ignored.
    EXPECT_EQ(GetCopyErrorMsg(0x1102, QString(), b), QStringLiteral("Error - Could not open file (-> Copy)"));
}

TEST(GetCopyErrorMsg, NamesWithPercentStayData)
{
    // If text that already holds the names went through a format call, %s, %d and %x would be
    // taken for arguments that aren't there.
    EXPECT_EQ(GetCopyErrorMsg(0x0105, QStringLiteral("100%s %d.txt"), QStringLiteral("%x")),
              QStringLiteral("Error - Could not write to file: \"100%s %d.txt\" (%x)"));
}

TEST(GetCopyErrorMsg, EveryNumberTheEngineRaisesHasAText)
{
    // errRename ends the range, so a number added behind it is covered only once this bound moves.
    // The 40 below is the unknown 0x28 of the 0x1128 case above.
    for (int n = 1; n <= errRename; ++n) {
        const QString text = GetCopyErrorMsg(errError | n);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Error - "))) << n;
        EXPECT_FALSE(text.contains(QStringLiteral("Unknown error code"))) << n;
    }
    EXPECT_TRUE(GetCopyErrorMsg(errError | 40).contains(QStringLiteral("Unknown error code")));
}

TEST(EngineCodes, SeverityClassification)
{
    EXPECT_TRUE(IsEngineError(0x110C));
    // Severity 3, printed as Error(2), counts as an error just like severity 1.
    EXPECT_TRUE(IsEngineError(0x030E));
    EXPECT_FALSE(IsEngineError(0x020F));
    EXPECT_TRUE(IsEngineWarning(0x020F));
    EXPECT_TRUE(IsEngineWarning(0x0004));  // a bare number counts as a warning
    EXPECT_FALSE(IsEngineWarning(0));
    EXPECT_TRUE(IsUserBreak(0x2080));
}

TEST(FormatSysError, WrapsTheSystemText)
{
    // The code is padded to eight hex digits, so 2 appears as 0x00000002.
    EXPECT_EQ(FormatSysError(ERROR_FILE_NOT_FOUND),
              QStringLiteral("System error: No such file or directory. (0x00000002)"));
}
