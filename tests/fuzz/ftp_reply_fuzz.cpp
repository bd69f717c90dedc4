// Fuzz target of what an FTP server says: the input is the server's side
// of a conversation, its lines read as replies (single and multi-line) and
// as lines of MLSD and LIST listings. Every line must end as a reply, a
// protocol error or a refused listing line; a crash, a sanitizer report, an
// exception of another kind, a reply beyond its bounds or a listed name
// that leads out of the folder is a finding.
#include "services/ftp_listing.h"
#include "services/server_reply.h"
#include "fuzz_support.h"

#include <QByteArray>
#include <QString>

using namespace corvasta;
using namespace corvasta::fuzzing;

namespace {

void CheckEntry(TListLine kind, const TFtpListItem& item)
{
    if (kind != TListLine::Entry) return;
    FUZZ_CHECK(IsAcceptableListedName(item.Name));
    FUZZ_CHECK(item.Name != QStringLiteral(".") && item.Name != QStringLiteral(".."));
    for (const QChar c : item.Name)
        FUZZ_CHECK(c != QLatin1Char('/') && c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QChar(0));
    FUZZ_CHECK(item.Size >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TReplyAssembler assembler;
    int lines = 0;
    // 2024-06-15 12:00 local: listings without a year are read against it.
    const TDateTime now = 45458.5;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QString text = QString::fromUtf8(line);
        ++lines;
        try {
            if (assembler.Add(line, text)) {
                const TServerReply& reply = assembler.Reply();
                FUZZ_CHECK(reply.Code >= 100 && reply.Code <= 599);
                FUZZ_CHECK(!reply.Lines.isEmpty() && reply.Lines.size() <= lines);
                FUZZ_CHECK(reply.CodeAndFirstLine().startsWith(QString::number(reply.Code)));
                assembler.Reset();
                lines = 0;
            }
        } catch (const ELineSession& e) {
            FUZZ_CHECK(e.ErrorKind() == ELineSession::BadReply);
            assembler.Reset();
            lines = 0;
        }
        TFtpListItem item;
        CheckEntry(ParseMlsdLine(text, item), item);
        TFtpListItem listed;
        CheckEntry(ParseListLine(text, listed, now), listed);
        TDateTime value = 0;
        if (ParseFtpTimeValue(text, value)) FUZZ_CHECK(value > -693594 && value < 2958466);  // years 1 to 9999
    }
    return 0;
}
