#include "services/mime_message.h"

#include "foundation/exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace corvasta {

namespace {

constexpr int MaxLine = 998;
// Longest plain word of a header: with the header's name it still fits the
// 78 characters a header line should keep to.
constexpr int MaxHeaderWord = 60;
const QByteArray CrLf("\r\n");

bool IsAscii(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool HasLongWord(const QByteArray& text)
{
    const QList<QByteArray> words = text.split(' ');
    return std::any_of(words.cbegin(), words.cend(), [](const QByteArray& w) { return w.size() > MaxHeaderWord; });
}

bool HasControls(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127) return true;
    return false;
}

// Bytes of text split on character boundaries into pieces of at most max bytes.
QList<QByteArray> Utf8Chunks(const QString& text, int max)
{
    QList<QByteArray> chunks;
    QByteArray current;
    for (int i = 0; i < text.size(); ++i) {
        int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray ch = text.mid(i, n).toUtf8();
        i += n - 1;
        if (current.size() + ch.size() > max && !current.isEmpty()) {
            chunks << current;
            current.clear();
        }
        current += ch;
    }
    if (!current.isEmpty() || chunks.isEmpty()) chunks << current;
    return chunks;
}

// Every line within the limit and no bare CR or LF: fit for 8bit.
bool FitsEightBit(const QByteArray& text)
{
    int run = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\0') return false;
        if (c == '\r') {
            if (i + 1 >= text.size() || text.at(i + 1) != '\n') return false;
            run = 0;
            ++i;
            continue;
        }
        if (c == '\n') return false;
        if (++run > MaxLine) return false;
    }
    return true;
}

QByteArray QuotedPrintable(const QByteArray& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    int col = 0;
    auto put = [&](const QByteArray& piece) {
        if (col + piece.size() > 75) {
            out += "=\r\n";
            col = 0;
        }
        out += piece;
        col += piece.size();
    };
    for (int i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text.at(i));
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            out += CrLf;
            col = 0;
            ++i;
            continue;
        }
        const bool lineEnd = i + 1 >= text.size() || text.at(i + 1) == '\r';
        const bool plain = (c >= 33 && c <= 126 && c != '=') || (c == ' ' && !lineEnd) || (c == '\t' && !lineEnd);
        // A dot alone at a line start would need stuffing; encoding it keeps
        // the part independent of the transport.
        if (plain && !(c == '.' && col == 0)) {
            put(QByteArray(1, static_cast<char>(c)));
        } else {
            const char e[3] = {'=', hex[c >> 4], hex[c & 15]};
            put(QByteArray(e, 3));
        }
    }
    return out;
}

QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (int i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + CrLf;
    return out;
}

// A text body: CR LF line ends, then the lightest encoding that carries it.
void AppendTextPart(QByteArray& out, const QByteArray& contentType, QByteArray text, bool allow8Bit,
                    const QByteArray& extraHeaders = QByteArray())
{
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    text.replace("\n", "\r\n");
    if (!text.isEmpty() && !text.endsWith(CrLf)) text += CrLf;
    out += "Content-Type: " + contentType + CrLf;
    const bool ascii = IsAscii(text);
    if (FitsEightBit(text) && (ascii || allow8Bit)) {
        out += QByteArray("Content-Transfer-Encoding: ") + (ascii ? "7bit" : "8bit") + CrLf;
        out += extraHeaders + CrLf;
        out += text;
    } else {
        out += "Content-Transfer-Encoding: quoted-printable" + CrLf;
        out += extraHeaders + CrLf;
        out += QuotedPrintable(text);
    }
    if (!out.endsWith(CrLf)) out += CrLf;
}

QByteArray QuotedParameter(const QString& name, const QString& value)
{
    QByteArray v = value.toUtf8();
    if (IsAscii(v) && !HasControls(value)) {
        v.replace('\\', "\\\\");
        v.replace('"', "\\\"");
        return name.toLatin1() + "=\"" + v + '"';
    }
    // RFC 2231: charset, empty language, percent-encoded octets.
    return name.toLatin1() + "*=UTF-8''" + v.toPercentEncoding();
}

QByteArray FoldHeader(const QByteArray& name, const QByteArray& value)
{
    // Encoded words and addresses are joined with blanks; fold at them.
    QByteArray out = name + ": ";
    int col = out.size();
    const QList<QByteArray> words = value.split(' ');
    for (int i = 0; i < words.size(); ++i) {
        if (i > 0) {
            if (col + 1 + words[i].size() > 76) {
                out += "\r\n ";
                col = 1;
            } else {
                out += ' ';
                ++col;
            }
        }
        out += words[i];
        col += words[i].size();
    }
    return out + CrLf;
}

QByteArray NewBoundary()
{
    return "=_corvasta_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// The text of the message: plain, HTML, or both as alternatives.
void AppendBody(QByteArray& out, const TMimeMessage& m)
{
    const QByteArray plain = m.Body.join(QLatin1String("\r\n")).toUtf8();
    const QByteArray html = m.HtmlBody.join(QLatin1String("\r\n")).toUtf8();
    if (m.HtmlBody.isEmpty()) {
        AppendTextPart(out, "text/plain; charset=utf-8", plain, m.Allow8Bit);
        return;
    }
    if (m.Body.isEmpty()) {
        AppendTextPart(out, "text/html; charset=utf-8", html, m.Allow8Bit);
        return;
    }
    const QByteArray boundary = NewBoundary();
    out += "Content-Type: multipart/alternative; boundary=\"" + boundary + '"' + CrLf + CrLf;
    out += "--" + boundary + CrLf;
    AppendTextPart(out, "text/plain; charset=utf-8", plain, m.Allow8Bit);
    out += CrLf + "--" + boundary + CrLf;
    AppendTextPart(out, "text/html; charset=utf-8", html, m.Allow8Bit);
    out += CrLf + "--" + boundary + "--" + CrLf;
}

QString AttachmentType(const QString& fileName, const QString& type)
{
    if (type.isEmpty()) return QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    if (type.contains(QLatin1Char('/'))) return type;
    return QStringLiteral("application/") + type;
}

}  // namespace

QByteArray EncodeHeaderText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Headers are folded at blanks only: a word too long for a line (a path
    // in a subject) is carried in encoded words, which fold anywhere.
    const bool longWord = HasLongWord(utf8);
    if (IsAscii(utf8) && !HasControls(text) && !utf8.contains("=?") && !longWord) return utf8;
    // 39 octets give 52 base64 characters: with "=?UTF-8?B?" and "?=" a
    // word of 64, which fits a line of 76 beside a header's name.
    QByteArrayList words;
    for (const QByteArray& chunk : Utf8Chunks(text, 39)) words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return words.join(' ');
}

QByteArray FormatMailbox(const TMailAddress& address)
{
    const QByteArray addr = '<' + address.Address.trimmed().toUtf8() + '>';
    if (address.Name.isEmpty()) return addr;
    const QByteArray name = address.Name.toUtf8();
    QByteArray shown;
    if (IsAscii(name) && !HasControls(address.Name) && !HasLongWord(name)) {
        QByteArray q = name;
        q.replace('\\', "\\\\");
        q.replace('"', "\\\"");
        shown = '"' + q + '"';
    } else {
        shown = EncodeHeaderText(address.Name);
    }
    return shown + ' ' + addr;
}

QStringList SplitAddressList(const QString& list)
{
    // Commas and semicolons both part addresses, as people type them; one
    // inside a quoted display name or inside angle brackets belongs to that
    // address ("Doe, Jane" <jane@x>).
    QStringList items;
    QString current;
    bool quoted = false;
    bool angle = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list.at(i);
        if (quoted && c == QLatin1Char('\\') && i + 1 < list.size()) {
            current += c;
            current += list.at(++i);
            continue;
        }
        if (c == QLatin1Char('"') && !angle) quoted = !quoted;
        else if (!quoted && c == QLatin1Char('<')) angle = true;
        else if (!quoted && c == QLatin1Char('>')) angle = false;
        if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !quoted && !angle) {
            if (!current.trimmed().isEmpty()) items << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty()) items << current.trimmed();
    return items;
}

TMailAddress ParseMailbox(const QString& item)
{
    TMailAddress a;
    // The first "<" outside a quoted name opens the address; anything but
    // blanks after its ">" (a second address without a separator) leaves
    // the item whole, which no server takes as an address, so that it is
    // refused by name rather than one of its addresses lost.
    qsizetype lt = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < item.size() && lt < 0; ++i) {
        if (quoted && item.at(i) == QLatin1Char('\\')) ++i;
        else if (item.at(i) == QLatin1Char('"')) quoted = !quoted;
        else if (!quoted && item.at(i) == QLatin1Char('<')) lt = i;
    }
    const qsizetype gt = lt < 0 ? -1 : item.indexOf(QLatin1Char('>'), lt);
    if (gt < 0 || !item.mid(gt + 1).trimmed().isEmpty()) {
        a.Address = item.trimmed();
        return a;
    }
    a.Address = item.mid(lt + 1, gt - lt - 1).trimmed();
    a.Name = item.left(lt).trimmed();
    if (a.Name.size() >= 2 && a.Name.startsWith(QLatin1Char('"')) && a.Name.endsWith(QLatin1Char('"'))) {
        const QString inner = a.Name.mid(1, a.Name.size() - 2);
        a.Name.clear();
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size()) ++i;
            a.Name += inner.at(i);
        }
    }
    return a;
}

QList<TMailAddress> ParseAddressList(const QString& list)
{
    QList<TMailAddress> result;
    for (const QString& item : SplitAddressList(list)) result << ParseMailbox(item);
    return result;
}

QByteArray BuildMimeMessage(const TMimeMessage& m)
{
    QByteArray head;
    const QDateTime date = m.Date.isValid() ? m.Date : QDateTime::currentDateTime();
    head += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + CrLf;
    head += FoldHeader("From", FormatMailbox(m.From));
    QByteArrayList to;
    for (const TMailAddress& a : m.To) to << FormatMailbox(a);
    // A message only for blind copies names no recipient at all.
    head += FoldHeader("To", to.isEmpty() ? QByteArray("undisclosed-recipients:;") : to.join(", "));
    if (!m.Cc.isEmpty()) {
        QByteArrayList cc;
        for (const TMailAddress& a : m.Cc) cc << FormatMailbox(a);
        head += FoldHeader("Cc", cc.join(", "));
    }
    head += FoldHeader("Subject", EncodeHeaderText(m.Subject));
    const QString host = m.MessageIdHost.isEmpty() ? QStringLiteral("localhost") : m.MessageIdHost;
    head += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + '.' +
            QByteArray::number(date.toMSecsSinceEpoch()) + '@' + host.toUtf8() + '>' + CrLf;
    if (m.HighPriority) {
        head += "X-Priority: 1 (Highest)" + CrLf;
        head += "Importance: high" + CrLf;
    }
    for (const auto& [name, value] : m.ExtraHeaders) {
        const QByteArray v = name.compare(QLatin1String("Sender"), Qt::CaseInsensitive) == 0 ||
                                     name.compare(QLatin1String("Reply-To"), Qt::CaseInsensitive) == 0
                                 ? FormatMailbox({QString(), value})
                                 : EncodeHeaderText(value);
        head += FoldHeader(name.toLatin1(), v);
    }
    head += "MIME-Version: 1.0" + CrLf;

    if (m.Attachments.isEmpty()) {
        QByteArray out = head;
        AppendBody(out, m);
        return out;
    }

    const QByteArray boundary = NewBoundary();
    QByteArray out = head;
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + '"' + CrLf + CrLf;
    out += "This is a multi-part message in MIME format." + CrLf;
    out += "--" + boundary + CrLf;
    AppendBody(out, m);
    for (const QString& line : m.Attachments) {
        const int bar = line.indexOf(QLatin1Char('|'));
        const QString file = bar >= 0 ? line.left(bar) : line;
        const QString type = AttachmentType(file, bar >= 0 ? line.mid(bar + 1).trimmed() : QString());
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot read the attachment \"%1\": %2").arg(file, f.errorString()));
        const QByteArray data = f.readAll();
        const QString name = QFileInfo(file).fileName();
        const QByteArray disposition = "Content-Disposition: attachment; " + QuotedParameter(QStringLiteral("filename"), name) + CrLf;
        out += CrLf + "--" + boundary + CrLf;
        if (type.startsWith(QLatin1String("text/plain"), Qt::CaseInsensitive)) {
            QByteArray ct = type.toLatin1();
            AppendTextPart(out, ct, data, m.Allow8Bit, disposition);
        } else {
            out += "Content-Type: " + type.toLatin1() + "; " + QuotedParameter(QStringLiteral("name"), name) + CrLf;
            out += "Content-Transfer-Encoding: base64" + CrLf;
            out += disposition + CrLf;
            out += Base64Lines(data);
        }
    }
    // The CR LF before a boundary belongs to the boundary, not to the part.
    out += CrLf + "--" + boundary + "--" + CrLf;
    return out;
}

}  // namespace corvasta
