/*
 * Converts durations and points in time to the service's texts and back. Both parsers rest on one
 * digit scanner that moves a position forward through the text, so separators are skipped rather
 * than checked. A number or sum that grows too large is held at a limit instead of wrapping
 * around. No state is kept between calls.
 */
#include "scheduler/schedule_texts.h"

#include "foundation/date_format.h"
#include "foundation/exceptions.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace corvasta {

namespace {

// Skips what is not a digit, then takes the run of digits that follows; pos
// ends after it. A missing run counts as 0; a run beyond 32 bits is held at
// the largest value.
uint64_t ReadNumber(const QString& s, qsizetype& pos)
{
    while (pos < s.size() && !(s[pos] >= QLatin1Char('0') && s[pos] <= QLatin1Char('9'))) ++pos;
    uint64_t n = 0;
    while (pos < s.size() && s[pos] >= QLatin1Char('0') && s[pos] <= QLatin1Char('9')) {
        // The limit is applied after each digit, so n * 10 stays far below 64 bits however many
        // digits follow.
        n = std::min<uint64_t>(n * 10 + static_cast<uint64_t>(s[pos].unicode() - '0'),
                               std::numeric_limits<uint32_t>::max());
        ++pos;
    }
    return n;
}

}  // namespace

QString SecondsToDuration(uint32_t seconds)
{
    if (seconds == 0) return {};
    const uint32_t days = seconds / 86400;
    const uint32_t hours = seconds % 86400 / 3600;
    const uint32_t minutes = seconds % 3600 / 60;
    const uint32_t secs = seconds % 60;
    QString s = QStringLiteral("P");
    if (days > 0) s += QString::number(days) + QLatin1Char('D');
    // Whole days end here without a T: 86400 gives P1D, while 90061 goes on to P1DT1H1M1S.
    if (hours == 0 && minutes == 0 && secs == 0) return s;
    s += QLatin1Char('T');
    if (hours > 0) s += QString::number(hours) + QLatin1Char('H');
    if (minutes > 0) s += QString::number(minutes) + QLatin1Char('M');
    if (secs > 0) s += QString::number(secs) + QLatin1Char('S');
    return s;
}

uint32_t DurationToSeconds(const QString& text)
{
    const QString s = text.toUpper();
    if (!s.startsWith(QLatin1Char('P'))) return 0;
    uint64_t total = 0;
    bool timePart = false;
    qsizetype pos = 1;
    while (pos < s.size()) {
        if (s[pos] == QLatin1Char('T')) {
            timePart = true;
            ++pos;
            continue;
        }
        const uint64_t n = ReadNumber(s, pos);
        // A number at the very end has no unit and adds nothing.
        if (pos >= s.size()) break;
        const QChar unit = s[pos++];
        // M means months before the T and minutes after it, so P1M gives 0 and PT1M gives 60.
        if (!timePart) {
            // Years, months and weeks have no fixed length here.
            if (unit == QLatin1Char('D')) total += n * 86400;
        } else if (unit == QLatin1Char('H')) {
            total += n * 3600;
        } else if (unit == QLatin1Char('M')) {
            total += n * 60;
        } else if (unit == QLatin1Char('S')) {
            total += n;
        }
        // Tested after each unit: one term is at most a 32-bit number times 86400, so the 64-bit
        // total cannot wrap before this return.
        if (total > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(total);
}

QString DateTimeToXmlTime(TDateTime value, bool withZone)
{
    if (value < 1.0) return {};
    TDateTimeParts p;
    if (!DecodeDateTime(value, p)) return {};
    QString s = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                                  p.Second);
    if (!withZone) return s;
    const QDateTime local(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second), Qt::LocalTime);
    const int offset = local.offsetFromUtc();
    if (offset == 0) return s + QLatin1Char('Z');
    // The sign is printed separately, so the split works on the absolute offset: -12600 seconds is
    // 210 minutes, written -03:30.
    const int minutes = std::abs(offset) / 60;
    return s + QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

TDateTime ParseXmlTime(const QString& text, bool& zoned)
{
    zoned = false;
    if (text.isEmpty()) return 0;
    qsizetype pos = 0;
    int n[6];
    // Numbers missing from the text read as 0, so a date alone means midnight; the cap makes an
    // oversized number fit into int.
    for (int& v : n) v = static_cast<int>(std::min<uint64_t>(ReadNumber(text, pos), 1u << 30));
    zoned = pos < text.size();
    return EncodeDateTime(n[0], n[1], n[2], n[3], n[4], n[5], 0);
}

TDateTime XmlTimeToDateTime(const QString& text)
{
    bool zoned = false;
    // The zone flag is dropped here; a caller that must tell zoned texts apart needs ParseXmlTime.
    return ParseXmlTime(text, zoned);
}

QString DateTimeToText(TDateTime value)
{
    if (value < EncodeDate(2000, 1, 1)) return {};
    return DateTimeToStr(value);
}

}  // namespace corvasta
