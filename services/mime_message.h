#pragma once
// The Internet message of a mail report: headers with encoded words for
// text that is not ASCII, a UTF-8 text body and file attachments. Lines end
// in CR LF and stay within 998 octets, so that any relay takes the message
// as it stands; the SMTP client adds only the dot-stuffing of DATA.
#include <QByteArray>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>

namespace corvasta {

struct TMailAddress {
    QString Name;     // display name, may be empty
    QString Address;
};

struct TMimeMessage {
    TMailAddress From;
    QList<TMailAddress> To;
    QList<TMailAddress> Cc;     // shown; blind copies never enter the message
    QString Subject;
    QStringList Body;           // lines of the text part
    // Lines of an HTML part: the only body without text lines, else the
    // alternative a mail client prefers to them.
    QStringList HtmlBody;
    // "file" or "file|type": type with "/" is the content type, any other
    // "application/" + type; without one the file's extension decides.
    QStringList Attachments;
    QList<QPair<QString, QString>> ExtraHeaders;
    bool HighPriority = false;
    bool Allow8Bit = false;     // the server announced 8BITMIME
    QDateTime Date;             // empty: now
    QString MessageIdHost;      // right side of the Message-ID
};

// An encoded word (RFC 2047, base64) for text that is not plain ASCII;
// ASCII text as it is. Long text is cut into several words.
QByteArray EncodeHeaderText(const QString& text);
// "Name <address>" with the name quoted or encoded as needed.
QByteArray FormatMailbox(const TMailAddress& address);
// The items of a list of addresses parted by commas or semicolons, trimmed,
// empty ones left out; a separator within a quoted name or angle brackets
// does not split.
QStringList SplitAddressList(const QString& list);
// One "Name <address>", "\"Doe, Jane\" <address>" or bare address. Text
// after the address (a second address without a separator) keeps the item
// whole as its address, which the sending refuses by name.
TMailAddress ParseMailbox(const QString& item);
// Parses "a@x,Name <b@y>; c@z" as the report's recipient lists give them.
QList<TMailAddress> ParseAddressList(const QString& list);

// The whole message. Throws Exception when an attachment cannot be read.
QByteArray BuildMimeMessage(const TMimeMessage& message);

}  // namespace corvasta
