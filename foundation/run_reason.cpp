/*
 * Pairs a fixed code with a list of text values and builds the translated sentence from them on
 * demand. CanceledReason, CountsReason and MessageReason each lay out the values in their own
 * order, and Text() reads them back by position, so both sides must change together. The list
 * passes through settings as a JSON array.
 */
#include "foundation/run_reason.h"

#include "foundation/display_texts.h"
#include "foundation/safe_format.h"
#include "foundation/string_utils.h"
#include "foundation/time_limit_stop.h"
#include "platform/translation.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <vector>

namespace corvasta {

namespace {

// Text() recognises a reason by exact comparison with these strings; a stored code spelled
// differently gives an empty text.
const QString CanceledCode = QStringLiteral("canceled");
const QString TimeLimitCode = QStringLiteral("time-limit");
const QString ErrorsCode = QStringLiteral("errors");
const QString WarningsCode = QStringLiteral("warnings");
const QString MessageCode = QStringLiteral("message");

int64_t Number(const QStringList& values, int index)
{
    // A missing value reads as 0, and so does one that is not a number, because toLongLong returns
    // 0 on failure.
    return index < values.size() ? values[index].toLongLong() : 0;
}

}  // namespace

QString TRunReason::Text() const
{
    if (Code == CanceledCode) return Tr("Canceled by user");
    if (Code == TimeLimitCode) return Tr("Stopped at the time limit of its scheduled task");
    if (Code == ErrorsCode) {
        QString text = FormatCountText(QString(), Tr("1 error"), Tr("%u errors"), Number(Values, 0), true) +
                       Tr(" during backup");
        // The size is left out when no byte count was stored or it is zero.
        if (Number(Values, 1) >= 1) text += QLatin1String(" (") + SizeStr(Number(Values, 1)) + QLatin1Char(')');
        return text;
    }
    if (Code == WarningsCode)
        return FormatCountText(QString(), Tr("1 warning"), Tr("%u warnings"), Number(Values, 0), true) +
               Tr(" during backup");
    if (Code == MessageCode && !Values.isEmpty()) {
        // The values are texts: a stored message that wants another kind
        // is said as a format error, never read as one.
        std::vector<FormatArg> args;
        // Value 0 is the message id itself, so the arguments start at 1.
        for (qsizetype i = 1; i < Values.size(); ++i) args.emplace_back(Values[i]);
        return SafeFormatList(Tr(Values[0].toUtf8().constData()), args);
    }
    return QString();
}

QString TRunReason::StoredValues() const
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(Values)).toJson(QJsonDocument::Compact));
}

QStringList TRunReason::ValuesFromStored(const QString& stored)
{
    QStringList values;
    // Text that does not parse as a JSON array yields an empty list.
    for (const QJsonValue& v : QJsonDocument::fromJson(stored.toUtf8()).array()) values << v.toString();
    return values;
}

TRunReason CanceledReason()
{
    return {StoppedAtTimeLimit() ? TimeLimitCode : CanceledCode, {}};
}

TRunReason CountsReason(int64_t errors, int64_t warnings, int64_t failedBytes)
{
    // Errors outrank warnings: with 2 errors and 5 warnings only the errors are kept, and
    // failedBytes is dropped when there are none.
    if (errors == 0) return {WarningsCode, {QString::number(warnings)}};
    return {ErrorsCode, {QString::number(errors), QString::number(failedBytes)}};
}

TRunReason MessageReason(const char* msgid, const QStringList& values)
{
    return {MessageCode, QStringList{QString::fromUtf8(msgid)} + values};
}

}  // namespace corvasta
