#pragma once
// Replies of line protocols that answer with a three-digit code (FTP, SMTP):
// "250 text" on one line, or "250-first" ... "250 last" over several. The
// assembler takes the lines as they arrive and says when a reply is whole;
// anything else is refused as a protocol error, never guessed at.
#include "services/session_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace corvasta {

struct TServerReply {
    int Code = 0;
    QStringList Lines;  // texts without code and separator

    QString FirstLine() const { return Lines.isEmpty() ? QString() : Lines.first(); }
    // "code text" of the first line, as the logs and the folder answers show it.
    QString CodeAndFirstLine() const;
    bool IsPositive() const { return Code >= 100 && Code < 400; }
};

class TReplyAssembler {
public:
    // Bounds of one reply: a server that sends more is broken or hostile.
    static constexpr int MaxLines = 10000;
    static constexpr int MaxBytes = 1 << 20;

    // Takes one line (without CR LF). True when the reply is complete; throws
    // ELineSession BadReply when the line cannot belong to a reply.
    bool Add(const QByteArray& line, const QString& text);
    const TServerReply& Reply() const { return reply_; }
    void Reset();

private:
    TServerReply reply_;
    bool multi_ = false;
    int bytes_ = 0;
};

// Parses "ddd" at the start of a line; -1 when there is none.
int ReplyCodeOf(const QByteArray& line);

}  // namespace corvasta
