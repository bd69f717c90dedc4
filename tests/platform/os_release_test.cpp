/*
 * Checks that os-release text yields unquoted values despite comments and malformed lines, and
 * that machine names are told apart by 64-bit width.
 */
#include "platform/os_release.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(OsRelease, ParsesQuotedAndBareValues)
{
    const OsRelease info = ParseOsRelease(
        "# comment line\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME='Debian GNU/Linux'\n"
        "VERSION_ID=12\n"
        "VERSION=\"12 (\\\"bookworm\\\")\"\n"
        "broken line without equals\n"
        "=no key\n"
        "ID=debian\n");
    EXPECT_EQ(info.prettyName, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(info.name, QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(info.versionId, QStringLiteral("12"));
    // The text holds \" inside a double-quoted value; each pair becomes a plain quote and must not
    // end the value early.
    EXPECT_EQ(info.version, QStringLiteral("12 (\"bookworm\")"));
}

TEST(OsRelease, MachineWidths)
{
    for (const char* m : {"x86_64", "aarch64", "ppc64le", "s390x", "riscv64"}) EXPECT_TRUE(IsMachine64Bit(QLatin1String(m))) << m;
    // An empty machine name counts as not 64-bit.
    for (const char* m : {"i686", "armv7l", "", "i386"}) EXPECT_FALSE(IsMachine64Bit(QLatin1String(m))) << m;
}
