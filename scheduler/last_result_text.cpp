#include "scheduler/last_result_text.h"

#include "foundation/display_texts.h"
#include "foundation/system_errors.h"

#include <QStringList>

namespace corvasta {

namespace {

// An exit code is one byte; the service's own codes and the system's lie
// outside it.
bool IsExitCode(int32_t result)
{
    return result > 0 && result < 256;
}

QStringList WrappedLines(const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

}  // namespace

QString LastResultText(int32_t result, TRunKind kind)
{
    if (IsExitCode(result)) return RunErrorText(result, kind);
    return SystemErrorMessage(static_cast<SysError>(result));
}

QString ResultHint(int32_t result, const QString& cause, TRunKind kind)
{
    constexpr int Width = 50;
    const QString recorded = cause.simplified();
    QStringList lines = WrappedLines(recorded, Width);
    const bool meaningKnown = IsExitCode(result) || SysErrorText(static_cast<SysError>(result)).has_value();
    // A bare "Error code = ..." after the cause would only repeat that the
    // run did not go well.
    if (result != 0 && (recorded.isEmpty() || meaningKnown)) lines << WrappedLines(LastResultText(result, kind), Width);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace corvasta
