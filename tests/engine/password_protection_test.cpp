#include "engine/password_protection.h"

#include "engine/aes_stream.h"

#include <gtest/gtest.h>

using namespace corvasta;

namespace {

QByteArray Key()
{
    return DecodeHexKey(QString::fromLatin1(StoredKeyString));
}

// Bytes of the encrypted record behind a stored text.
qsizetype StoredBytes(const QString& text)
{
    QByteArray data;
    EXPECT_TRUE(Ascii85Decode(text, data)) << text.toStdString();
    return data.size();
}

QString Repeat(const QString& piece, int length)
{
    QString s;
    while (s.size() < length) s += piece;
    return s.left(length);
}

}  // namespace

TEST(PasswordProtection, KeyFromTheStoredString)
{
    EXPECT_EQ(Key(), QByteArray("q7Vr!Km2#xZ"));
    EXPECT_TRUE(DecodeHexKey(QString()).isEmpty());
    // Damaged key strings give a short key, never bytes from nowhere.
    EXPECT_LE(DecodeHexKey(QStringLiteral("FF")).size(), 0);
    EXPECT_LE(DecodeHexKey(QStringLiteral("5AA55AA55AA5")).size(), 2);
    EXPECT_LE(DecodeHexKey(QStringLiteral("xyz!")).size(), 1);
}

TEST(PasswordProtection, PasswordsRoundTripWithTheirLengthsHidden)
{
    const struct {
        QString password;
        qsizetype storedBytes;  // record of 64 bytes (or more) + 20 of the AES stream
    } cases[] = {
        {QStringLiteral("a"), 84},
        {QStringLiteral("p@ss wörd"), 84},
        {Repeat(QStringLiteral("x"), 63), 84},
        {Repeat(QStringLiteral("y"), 64), 85},
        {Repeat(QStringLiteral("z"), 65), 86},
        {Repeat(QStringLiteral("0123456789"), 200), 221},
        // 200 characters, 8-bit form in UTF-8: 344 bytes, two-byte prefix.
        {Repeat(QStringLiteral("Grüße-€-日本-"), 200), 2 + 344 + 20},
    };
    const QByteArray key = Key();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        const QString first = EncryptPassword(key, c.password);
        const QString second = EncryptPassword(key, c.password);
        EXPECT_NE(first, second) << "the salt makes every stored text different";
        EXPECT_EQ(StoredBytes(first), c.storedBytes);
        EXPECT_EQ(DecryptPassword(key, first), c.password) << "stored whole, never cut";
        EXPECT_EQ(DecryptPassword(key, second), c.password);
        EXPECT_TRUE(DecryptPassword(QByteArray("another key"), first).isEmpty());
        for (const QChar ch : first) EXPECT_TRUE((ch >= QLatin1Char('!') && ch <= QLatin1Char('u')) || ch == 'z');
    }
    EXPECT_EQ(EncryptPassword(key, QString()), QString());
    EXPECT_EQ(DecryptPassword(key, QString()), QString());
}

TEST(PasswordProtection, Commands)
{
    const QByteArray key = Key();
    const QString shortCommand = QStringLiteral("ls -l");
    const QString text = EncryptCommand(key, shortCommand);
    EXPECT_EQ(text.size(), 106) << "1 + 32 record bytes + 20 of the stream, as hex";
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(DecryptCommand(key, text), shortCommand);

    const QString longCommand = Repeat(QStringLiteral("/usr/bin/rsync -a /home/me /mnt/backup; "), 300);
    const QString longText = EncryptCommand(key, longCommand);
    EXPECT_EQ(longText.size(), 2 * (2 + 300 + 20)) << "two-byte length prefix";
    EXPECT_EQ(DecryptCommand(key, longText), longCommand);

    const QString longest = Repeat(QStringLiteral("c"), MaxProtectedTextLength);
    EXPECT_EQ(DecryptCommand(key, EncryptCommand(key, longest)), longest);
    EXPECT_THROW(EncryptCommand(key, longest + QLatin1Char('c')), EProtectedTextError) << "refused, not cut";
    EXPECT_THROW(EncryptPassword(key, longest + QLatin1Char('c')), EProtectedTextError);
}

TEST(PasswordProtection, DamagedTextsDecryptToNothing)
{
    const QByteArray key = Key();
    const QString good = EncryptPassword(key, QStringLiteral("secret"));
    const QString commandText = EncryptCommand(key, QStringLiteral("echo hi"));
    const QString damaged[] = {
        good.left(10) + QStringLiteral("!!!!!") + good.mid(15),  // one group replaced
        good.left(good.size() - 5),                             // cut short
        good + QStringLiteral("#"),                              // one character too many
        good.left(20) + QStringLiteral("~") + good.mid(21),     // outside the alphabet
        QStringLiteral("mypassword"),                            // typed into the file by hand
        QStringLiteral("z"),
        QStringLiteral("s8W-\""),  // a group above 32 bits
    };
    for (const QString& text : damaged) EXPECT_EQ(DecryptPassword(key, text), QString()) << text.toStdString();

    // Every position: a character that is no hex digit never reads as a
    // digit (a pair of "00" would otherwise survive the change).
    for (qsizetype i = 0; i < commandText.size(); ++i) {
        QString badHex = commandText;
        badHex[i] = QLatin1Char('G');
        EXPECT_EQ(DecryptCommand(key, badHex), QString()) << i;
    }
    EXPECT_EQ(DecryptCommand(key, commandText + QLatin1Char('0')), QString());
    EXPECT_EQ(DecryptCommand(key, commandText.left(50)), QString());
    EXPECT_EQ(DecryptCommand(key, commandText), QStringLiteral("echo hi"));
}

TEST(PasswordProtection, LengthPrefixBeyondTheRecordGivesNothing)
{
    // Without a key the record is stored as it is, so any damage reaches
    // the prefix check directly.
    const struct {
        QByteArray record;
        const char* expected;
    } cases[] = {
        {QByteArray("\x24" "abc"), "abc"},          // length 3
        {QByteArray("\x50" "abc"), ""},             // length 47, 3 bytes there
        {QByteArray("\x1f"), ""},                   // two-byte prefix cut off
        {QByteArray("\x1f\xff" "abc"), ""},         // length 8191
        {QByteArray("\x00\x03" "abc", 5), "abc"},   // two-byte form of 3
        {QByteArray("\x21"), ""},                   // length 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecryptPassword(QByteArray(), Ascii85Encode(c.record)), QString::fromUtf8(c.expected))
            << c.record.toHex().toStdString();
    EXPECT_EQ(DecryptPassword(QByteArray(), EncryptPassword(QByteArray(), QStringLiteral("plain"))),
              QStringLiteral("plain"));

    // The same check after a sound authentication code: a record made under
    // the right key with a prefix that overstates its length.
    TEncryption enc(Key(), 0, 4096);
    TMemoryStream record(QByteArray("\x7f" "short")), stream;
    ASSERT_TRUE(enc.EncryptStream(record, stream, false));
    EXPECT_EQ(DecryptPassword(Key(), Ascii85Encode(stream.Data())), QString());
}

TEST(PasswordProtection, Ascii85)
{
    const struct {
        QByteArray data;
        const char* text;
    } cases[] = {
        {QByteArray("Man "), "9jqo^"},
        {QByteArray("sure."), "F*2M7/c"},
        {QByteArray("\0\0\0\0x", 5), "zGQ"},
        {QByteArray("\xff\xff\xff\xff"), "s8W-!"},
        {QByteArray(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ascii85Encode(c.data), QString::fromLatin1(c.text));
        QByteArray back;
        EXPECT_TRUE(Ascii85Decode(QString::fromLatin1(c.text), back));
        EXPECT_EQ(back, c.data);
    }
    QByteArray out;
    EXPECT_TRUE(Ascii85Decode(QStringLiteral("zz"), out));
    EXPECT_EQ(out, QByteArray(8, '\0'));
    EXPECT_FALSE(Ascii85Decode(QStringLiteral("9jqoz"), out)) << "z only stands between groups";
    EXPECT_FALSE(Ascii85Decode(QStringLiteral("9jqo^F"), out)) << "a last group of one character";
    EXPECT_FALSE(Ascii85Decode(QStringLiteral("9jq v"), out));
}
