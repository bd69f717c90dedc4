/*
 * Collects the lines of a coded reply until it is whole. Add checks the first line strictly and
 * keeps its code, which later lines are compared with through ReplyCodeOf. A finished reply stays
 * in place, so Reset must run before the first line of the next one.
 */
#include "services/server_reply.h"


namespace corvasta {

QString TServerReply::CodeAndFirstLine() const
{
    return QString::number(Code) + QLatin1Char(' ') + FirstLine();
}

int ReplyCodeOf(const QByteArray& line)
{
    if (line.size() < 3) return -1;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9') return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

void TReplyAssembler::Reset()
{
    reply_ = TServerReply();
    multi_ = false;
    bytes_ = 0;
}

bool TReplyAssembler::Add(const QByteArray& line, const QString& text)
{
    // The 2 counts the CR LF already removed from the line.
    bytes_ += line.size() + 2;
    if (bytes_ > MaxBytes || reply_.Lines.size() >= MaxLines)
        throw ELineSession(ELineSession::BadReply, QStringLiteral("Reply too long"));
    const int code = ReplyCodeOf(line);
    // A bare "250" is read as if a blank followed, so it is a complete reply with an empty text.
    const char sep = line.size() > 3 ? line[3] : ' ';
    if (reply_.Lines.isEmpty() && !multi_) {
        if (code < 100 || code > 599 || (sep != ' ' && sep != '-'))
            throw ELineSession(ELineSession::BadReply,
                               QStringLiteral("Invalid reply: ") + text.left(80).simplified());
        reply_.Code = code;
        reply_.Lines.append(text.mid(4));
        multi_ = sep == '-';
        return !multi_;
    }
    // Inside a multi-line reply: only "ddd " with the opening code ends it;
    // other lines are text, with a leading "ddd-" of the same code dropped.
    if (code == reply_.Code && sep == ' ') {
        reply_.Lines.append(text.mid(4));
        multi_ = false;
        return true;
    }
    // Inside a 250 reply, "250-b" is stored as "b", but "226-b" stays whole.
    if (code == reply_.Code && sep == '-')
        reply_.Lines.append(text.mid(4));
    else
        reply_.Lines.append(text);
    return false;
}

}  // namespace corvasta
