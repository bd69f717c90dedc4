// The progress window's rules: its texts, end-of-run choices and placement,
// apart from its widgets so they are tested without a window.
#include "run/forms/progress_window.h"

#include "foundation/display_texts.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"
#include "run/log_service.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
namespace corvasta {

// Each text ends in a space so that a name can follow directly; ssNoSrc gives an empty string.
QString SourceTypeText(TSourceSelection Kind)
{
    switch (Kind) {
    case ssFile: return Tr("File") + QLatin1Char(' ');
    case ssDir: return Tr("Directory") + QLatin1Char(' ');
    case ssZip: return Tr("Zip archive") + QLatin1Char(' ');
    case ssTempZip: return Tr("Temporary zip archive") + QLatin1Char(' ');
    case ssNoSrc: break;
    }
    return {};
}

// Current matters only for acAddVerify, which extends the text already on show: "is being copied"
// becomes "is being copied and verified". Actions without a text of their own give an empty
// string, not Current.
QString ActionTextOf(TFileAction Action, const QString& Current)
{
    switch (Action) {
    case acCopy:
    case acSegmentCopy: return Tr("is being copied");
    case acCompress: return Tr("is being compressed");
    case acUnCompress: return Tr("is being decompressed");
    case acEncrypt: return Tr("is being encrypted");
    case acDecrypt: return Tr("is being decrypted");
    case acVerify:
    case acZipVerify: return Tr("is being verified");
    case acAddVerify: return Current + Tr(" and verified");
    case acFtpWrite: return Tr("is being written via FTP");
    case acFtpRead: return Tr("is being read via FTP");
    case acScan: return Tr("is being scanned");
    case acNone:
    case acZipCopy:
    case acPrepare: break;
    }
    return {};
}

// Negative times count as zero and part seconds are dropped: 3725999 ms is 3725 s, shown as
// 01:02:05. Hours do not wrap at a day; 100 hours show as 100:00:00.
QString ElapsedTimeText(int64_t Milliseconds)
{
    const int64_t s = std::max<int64_t>(Milliseconds, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString SpeedTimeText(const QString& Speed, const QString& Time)
{
    if (Time.isEmpty()) return Speed;
    if (Speed.isEmpty()) return Time;
    return Speed + QLatin1String(" - ") + Time;
}

QString ProgressWindowTitle(const QString& OwnTitle, bool AppActive, int Total, const QString& Dest)
{
    return AppActive ? OwnTitle : QString::number(Total) + QLatin1String("% => ") + Dest;
}

// Holds 99 and everything above it at 99, so a run still going never shows 100; 98 stays 98 and
// negative values become 0.
int RunningTotal(int Value)
{
    return std::clamp(Value, 0, 100) > 98 ? 99 : std::clamp(Value, 0, 100);
}

QString FilePercentText(int Single, int64_t FSize, TFileAction Action)
{
    if (FSize <= 0 || Action == acNone || Action == acScan) return {};
    const QString of = QString::number(Single) + QLatin1Char('%') + Tr(" of ");
    // For acZipVerify FSize is a number of files, not bytes, and is capped to what an int holds.
    if (Action == acZipVerify)
        return of + FileCountText(static_cast<int>(std::min<int64_t>(FSize, std::numeric_limits<int>::max())));
    return of + SizeStr(FSize);
}

TEndWait EndOfRunWait(TResultStatus Mode, int Wait, bool KeepFailed)
{
    const bool failed = Mode == psCancel || Mode == psError;
    // -1 shows no end display at all; any other negative value shows it only after a failure or
    // cancel, with no countdown.
    if (Wait < 0) return {failed && Wait != -1, 0};
    if (Wait == 0) return {true, 0};
    // A run somebody started in a window that failed or was cancelled
    // stays on show until it is closed: a countdown would take the reason
    // away before it was read, and nothing else there would tell it.
    if (failed && ((Wait & 0x1000) != 0 || KeepFailed)) return {true, 0};
    // The low 12 bits are the countdown, at most 4095, and 0x1000 is the flag tested above. A Wait
    // of 0x100A counts down from 10 after a success but stays open after a failure.
    return {true, Wait & 0xFFF};
}

int EndOfRunClosingCode(bool Repeat, TResultStatus Mode, int Action, bool ShowLog)
{
    // Repeat wins over a cancel, and a cancel over the end action. The log flag is added on top,
    // so a caller has to separate it before comparing the code.
    int code = Repeat ? mrRepeat : Mode == psCancel ? mrCanceled : ActionToModalResult(Action);
    if (ShowLog) code += mrShowLogFlag;
    return code;
}

QString ShortenPathToWidth(const QString& Path, const std::function<int(const QString&)>& TextWidth, int MaxWidth)
{
    if (TextWidth(Path) <= MaxWidth) return Path;
    // Tries one character less each time, so the first text that fits is the longest of those
    // tried. The last resort, a limit of 4, is returned without measuring it: callers cannot rely
    // on the width being kept.
    for (int len = static_cast<int>(Path.size()) - 1; len > 3; --len) {
        const QString s = ShortenPath(Path, len);
        if (TextWidth(s) <= MaxWidth) return s;
    }
    return ShortenPath(Path, 4);
}

QString ShortenPromptPath(const QString& Path, const std::function<int(const QString&)>& TextWidth, int MaxWidth)
{
    QString s = ShortenPathToWidth(Path, TextWidth, MaxWidth);
    // Past this point the front is cut three characters at a time until the text fits with its
    // dots or 9 or fewer characters remain. Ten characters can thus shrink to 7, and the result
    // may still be too wide.
    if (TextWidth(s) <= MaxWidth) return s;
    while (TextWidth(QLatin1String("...") + s) > MaxWidth && s.size() > 9) s.remove(0, 3);
    return QLatin1String("...") + s;
}

QPoint ProgressWindowPos(QPoint Saved, QSize FrameSize, const QRect& WorkArea)
{
    // Computed from the width because QRect::right() is one less than this edge.
    const int areaRight = WorkArea.x() + WorkArea.width();
    const int areaBottom = WorkArea.y() + WorkArea.height();
    int left = Saved.x();
    int top = Saved.y();
    if (left + FrameSize.width() > areaRight) left = areaRight - FrameSize.width() - 50;
    // The left edge is checked after the right one, so it wins when both cannot be met. In an area
    // from 0 to 1920, a window 1900 wide saved at 100 first moves to -30, then to 50. A window
    // exactly on the left edge is moved in as well.
    if (left <= WorkArea.x()) left = WorkArea.x() + 50;
    if (top + FrameSize.height() > areaBottom) top = areaBottom - FrameSize.height() - 50;
    if (top <= WorkArea.y()) top = WorkArea.y() + 50;
    return {left, top};
}

QPoint TiledWindowPos(int N, QSize FrameSize, const QRect& WorkArea)
{
    // Windows fill a column downwards before the next one starts, and N counts from 1. With an
    // area 1000 high and frames 190 high, h is 200 and rows is 5, so window 6 tops the second
    // column. The lower bounds of 1 prevent a division by zero when the frame is taller than the
    // area.
    const int h = FrameSize.height() + 10;
    const int rows = std::max(1, WorkArea.height() / std::max(1, h));
    const int column = (N - 1) / rows;
    const int row = (N - 1) % rows;
    return {WorkArea.x() + column * (FrameSize.width() + 10) + 10, WorkArea.y() + row * h + 10};
}

QStringList FailureRows(const QStringList& LogLines, int MaxRows)
{
    // The letter marks a mismatch for whoever searches the log; the row's
    // cause says it in words, so the letter would say it a second time.
    QStringList lines = LogLines;
    for (QString& line : lines)
        if (line.endsWith(DifferenceMark)) line.chop(DifferenceMark.size());
    return FailureRecordRows(lines, MaxRows, [](const QString& line) {
        // The log numbers its errors for its summary, "(3) V: ...": in the
        // list the number in brackets said nothing a person could take for
        // a word.
        static const QRegularExpression numbered(QStringLiteral("^\\(\\d+\\)( [A-Z]{1,2})?: "));
        // The pattern is anchored, so only a leading number goes: "(3) V: text" and "(12): text"
        // both become "text".
        QString error = QString(line).remove(numbered);
        // A verify's file with no reference to compare with.
        if (error.endsWith(NotFoundMark))
            error = error.chopped(NotFoundMark.size()) + QStringLiteral(" (") + Tr("no reference file found") +
                    QLatin1Char(')');
        return error;
    });
}

QColor ColorFromValue(uint32_t Value)
{
    // Red is in the lowest byte and blue in the third, the reverse of the usual RRGGBB: 0xFF8000
    // gives red 0, green 128, blue 255. The top byte is ignored.
    return QColor(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                  static_cast<int>((Value >> 16) & 0xFF));
}

}  // namespace corvasta
