/*
 * Checks the one-line description of the operating system, first built from given release file
 * contents and kernel data, then from the machine running the test. SysVersionInfoFrom gathers the
 * fields and SysVersionText joins them into the line.
 */
#include "foundation/system_info.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(SystemInfo, LinesFromReleaseFilesAndKernels)
{
    const KernelInfo amd64{QStringLiteral("Linux"), QStringLiteral("6.1.0-18-amd64"), QStringLiteral("x86_64")};
    const KernelInfo arm64{QStringLiteral("Linux"), QStringLiteral("6.6.20-v8+"), QStringLiteral("aarch64")};
    const KernelInfo arm32{QStringLiteral("Linux"), QStringLiteral("5.10.0"), QStringLiteral("armv7l")};
    const struct {
        // Either source may be missing. PRETTY_NAME is preferred; without it NAME is joined with
        // VERSION or VERSION_ID, and if none of these is present the line starts with "Linux".
        // Without kernel data the part in parentheses is left out.
        std::optional<QByteArray> release;
        std::optional<KernelInfo> kernel;
        const char* line;
    } cases[] = {
        {QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"), amd64,
         "Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64, 64-bit Edition)"},
        // An ARM64 machine is 64-bit too.
        {QByteArray("PRETTY_NAME='Raspbian GNU/Linux 12'\n"), arm64, "Raspbian GNU/Linux 12 (Kernel 6.6.20-v8+, 64-bit Edition)"},
        {QByteArray("NAME=Fedora\nVERSION=\"40 (Workstation Edition)\"\n"), arm32,
         "Fedora 40 (Workstation Edition) (Kernel 5.10.0, 32-bit Edition)"},
        {QByteArray("NAME=Alpine\nVERSION_ID=3.19\n"), amd64, "Alpine 3.19 (Kernel 6.1.0-18-amd64, 64-bit Edition)"},
        {QByteArray("# nothing useful\n"), amd64, "Linux (Kernel 6.1.0-18-amd64, 64-bit Edition)"},
        {std::nullopt, amd64, "Linux (Kernel 6.1.0-18-amd64, 64-bit Edition)"},
        {QByteArray("PRETTY_NAME=\"Some OS\"\n"), std::nullopt, "Some OS"},
    };
    for (const auto& c : cases) {
        TSysVersionInfo info;
        // Stops the test on failure, because the line below would otherwise describe an info that
        // was not filled in.
        ASSERT_TRUE(SysVersionInfoFrom(c.release, c.kernel, info)) << c.line;
        EXPECT_EQ(SysVersionText(info), QString::fromUtf8(c.line));
    }
    TSysVersionInfo info;
    // With neither source there is nothing to describe, so the function reports failure.
    EXPECT_FALSE(SysVersionInfoFrom(std::nullopt, std::nullopt, info));
}

TEST(SystemInfo, TheRunningSystemHasALine)
{
    const QString line = OsVersionText();
    // The actual text depends on the machine, so just the fixed parts are compared.
    EXPECT_TRUE(line.contains(QStringLiteral("(Kernel "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("-bit Edition)"))) << line.toStdString();
}
