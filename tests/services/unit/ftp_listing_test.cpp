/*
 * Checks how one line of an FTP listing becomes a TFtpListItem, how TExtFtp turns local names into
 * server names and back, and what the path helpers do at their edges. The two listing tests are
 * tables: each row holds a raw line and what is expected of it, and its mlsd flag picks the
 * parser. Everything runs on strings in memory, so no server is needed. A new listing format is
 * covered by adding a row.
 */
#include "foundation/date_format.h"
#include "services/ext_ftp.h"
#include "services/ftp_listing.h"

#include <gtest/gtest.h>

using namespace corvasta;

TEST(FtpListing, UnixDosAndMlsdLines)
{
    // Fixed, so that the lines without a year do not depend on the day of the run: "Jan 05 09:30"
    // lies before this moment and is of 2024. Moving it can change the expected years below.
    const TDateTime now = EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
    const struct {
        const char* line;
        bool mlsd;
        // The columns after this one count only for Entry; in Skip and Unknown rows they are
        // fillers that the loop never compares.
        TListLine result;
        const char* name;
        TFtpEntryKind kind;
        int64_t size;
        TDateTime time;  // local; for MLSD the UTC value
    } cases[] = {
        {"-rw-r--r--   1 anna users  1234 Jan 05 09:30 notes.txt", false, TListLine::Entry, "notes.txt",
         TFtpEntryKind::File, 1234, EncodeDateTime(2024, 1, 5, 9, 30, 0, 0)},
        // Without a year a date after now is of last year.
        {"-rw-r--r--   1 anna users  1 Dec 24 18:00 xmas", false, TListLine::Entry, "xmas", TFtpEntryKind::File, 1,
         EncodeDateTime(2023, 12, 24, 18, 0, 0, 0)},
        {"drwxr-xr-x   2 1000 1000  4096 Feb 29  2020 two  blanks ", false, TListLine::Entry, "two  blanks ",
         TFtpEntryKind::Folder, 4096, EncodeDateTime(2020, 2, 29, 0, 0, 0, 0)},
        {"lrwxrwxrwx   1 anna users  7 Jan 05  2021 link -> target", false, TListLine::Entry, "link",
         TFtpEntryKind::Link, 7, EncodeDateTime(2021, 1, 5, 0, 0, 0, 0)},
        {"drwxr-xr-x   2 anna users  4096 Jan 05  2021 ..", false, TListLine::Skip, "", TFtpEntryKind::File, 0, 0},
        {"total 12", false, TListLine::Skip, "", TFtpEntryKind::File, 0, 0},
        {"01-15-20  03:04PM       <DIR>          Sub Folder", false, TListLine::Entry, "Sub Folder",
         TFtpEntryKind::Folder, 0, EncodeDateTime(2020, 1, 15, 15, 4, 0, 0)},
        {"12-31-2023  00:59             77 a.b", false, TListLine::Entry, "a.b", TFtpEntryKind::File, 77,
         EncodeDateTime(2023, 12, 31, 0, 59, 0, 0)},
        {"12-31-2023  00:59             77 up/../x", false, TListLine::Skip, "", TFtpEntryKind::File, 0, 0},
        {"something else entirely", false, TListLine::Unknown, "", TFtpEntryKind::File, 0, 0},
        {"type=file;size=42;modify=20240101120000.123; a; b.txt", true, TListLine::Entry, "a; b.txt",
         TFtpEntryKind::File, 42, EncodeDateTime(2024, 1, 1, 12, 0, 0, 123)},
        {"type=dir;modify=20240101120000; docs", true, TListLine::Entry, "docs", TFtpEntryKind::Folder, 0,
         EncodeDateTime(2024, 1, 1, 12, 0, 0, 0)},
        {"type=cdir; .", true, TListLine::Skip, "", TFtpEntryKind::File, 0, 0},
        {"type=file;size=-5; neg", true, TListLine::Unknown, "", TFtpEntryKind::File, 0, 0},
        {"type=file;size=1; /etc/passwd", true, TListLine::Skip, "", TFtpEntryKind::File, 0, 0},
    };
    for (const auto& c : cases) {
        // New for each row, so that a field the parser leaves unset cannot pass with the value of
        // the row before.
        TFtpListItem item;
        const TListLine r = c.mlsd ? ParseMlsdLine(QString::fromUtf8(c.line), item)
                                   : ParseListLine(QString::fromUtf8(c.line), item, now);
        // Ends the test at once, since the fields of a line taken for the wrong kind tell nothing;
        // the checks below let the other rows go on.
        ASSERT_EQ(c.result, r) << c.line;
        if (r != TListLine::Entry) continue;
        EXPECT_EQ(QString::fromUtf8(c.name), item.Name) << c.line;
        EXPECT_EQ(c.kind, item.Kind) << c.line;
        EXPECT_EQ(c.size, item.Size) << c.line;
        // MLSD rows are compared in UTC, which keeps the time zone of the machine out of them.
        EXPECT_NEAR(c.time, c.mlsd ? item.ModifiedUtc : item.Modified, 1e-7) << c.line;
    }
}

// What a restore gives a file depends on the mode listed: a mark misread
// as a bit would restore it wider than it was.
TEST(FtpListing, ModesOfUnixAndMlsdLines)
{
    const TDateTime now = EncodeDateTime(2024, 3, 10, 12, 0, 0, 0);
    const struct {
        const char* line;
        bool mlsd;
        // Octal, or -1 when the line gives no usable mode. "rwsr-S--T" is 0740 from its letters
        // plus 04000, 02000 and 01000 for the three marks, 07740 in all: a small s also means
        // execute, a capital S or T does not. MLSD digits are octal with or without a leading 0,
        // so "755" is 0755 and "9" is none.
        int mode;
    } cases[] = {
        {"-rw-------   1 anna users  5 Jan 05 09:30 key", false, 0600},
        {"-rwxr-x---+  1 anna users  5 Jan 05 09:30 acl", false, 0750},
        {"-rwsr-S--T   1 anna users  5 Jan 05 09:30 special", false, 07740},
        {"drwxrwxrwt   2 anna users  5 Jan 05 09:30 tmp", false, 01777},
        {"-r--r--r--   1 anna users  5 Jan 05 09:30 ro", false, 0444},
        {"01-15-20  03:04PM                5 dos.txt", false, -1},
        {"type=file;size=5;UNIX.mode=0600; key", true, 0600},
        {"type=file;size=5;unix.mode=755; tool", true, 0755},
        {"type=file;size=5;unix.mode=0o600; written as Python writes it", true, 0600},
        {"type=file;size=5;unix.mode=9; bad", true, -1},
        {"type=file;size=5;modify=20240101120000; none", true, -1},
    };
    for (const auto& c : cases) {
        TFtpListItem item;
        const TListLine r = c.mlsd ? ParseMlsdLine(QString::fromUtf8(c.line), item)
                                   : ParseListLine(QString::fromUtf8(c.line), item, now);
        // Also holds for the rows with -1: a missing or unreadable mode does not cost the entry
        // itself.
        ASSERT_EQ(TListLine::Entry, r) << c.line;
        EXPECT_EQ(c.mode, item.Mode) << c.line;
    }
}

TEST(FtpNames, EscapesRoundTripAndQuotes)
{
    TExtFtp ftp;
    ftp.SetReplaceChars(":");
    ftp.SetCaseMode(TTextChange::tcLower);
    // The colon, 3a in hexadecimal, becomes "%" and four digits. The way back restores the colon
    // but not the capitals.
    EXPECT_EQ("a%003ab.txt", ftp.ModifyName("A:B.txt"));
    EXPECT_EQ("a:b.txt", ftp.RetrieveName("a%003ab.txt"));
    // Lower-casing cannot be undone, so the round trips below need it switched off.
    ftp.SetCaseMode(TTextChange::tcNone);
    // A "%" that reads like an escape is escaped itself, so the name returns.
    for (const char* name : {"Bill%20AC.txt", "100%", "x%41", "%0041:%"}) {
        // "%20AC" and "%0041" have the form of an escape, while "%41" and a "%" at the end are too
        // short for one; the last name also holds the replaced colon.
        const QString local = QString::fromLatin1(name);
        EXPECT_EQ(local, ftp.RetrieveName(ftp.ModifyName(local))) << name;
    }
    // No four hexadecimal digits follow this "%", so it goes out unchanged.
    EXPECT_EQ("50%.txt", ftp.ModifyName("50%.txt"));
    ftp.SetUseQuotes(true);
    // Quotes inside the path are doubled and the whole is put in quotes; a path with neither blank
    // nor quote stays bare even with quoting on.
    EXPECT_EQ("\"a \"\"b\"\"\"", ftp.MakeQuotedPath("a \"b\""));
    EXPECT_EQ("ab", ftp.MakeQuotedPath("ab"));
}

TEST(FtpPaths, Helpers)
{
    // An empty path gains a leading slash but no trailing one: a slash after an empty folder would
    // turn the relative "name" into "/name".
    EXPECT_EQ("/", IncludeLeadingSlash(""));
    EXPECT_EQ("", IncludeTrailingSlash(""));
    EXPECT_EQ("name", JoinFtpPath("", "name"));
    EXPECT_EQ("d/name", JoinFtpPath("d", "name"));
    EXPECT_EQ("", ExtractRelativeFtpPath("/base", "/other/x"));
    // The base is matched without regard to case and with backslashes read as slashes, unlike in
    // ExtractFtpDir below.
    EXPECT_EQ("/x", ExtractRelativeFtpPath("/Base", "\\base\\x"));
    EXPECT_EQ("a", ExtractFtpDir("a/b\\c"));  // a backslash belongs to the name
}
