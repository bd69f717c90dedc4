// Writing into an ini file as it stands: the changed keys in their places,
// everything else of the file kept, then the file replaced whole.
#include "foundation/unicode_ini_file.h"

#include "foundation/cp1252.h"
#include "foundation/ini_file_parts.h"
#include "foundation/string_utils.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <vector>

namespace corvasta {

using namespace ini_file_parts;

namespace {

struct TIniLine {
    QString text;
    QString end;  // the line's own end: "\r\n", "\n", "\r" or none (the last line)
};

std::vector<TIniLine> SplitLines(const QString& text)
{
    std::vector<TIniLine> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n')) ++end;
        TIniLine line{text.mid(start, end - start), QString()};
        if (end < n) {
            const bool crlf = text.at(end) == QLatin1Char('\r') && end + 1 < n && text.at(end + 1) == QLatin1Char('\n');
            line.end = crlf ? QStringLiteral("\r\n") : QString(text.at(end));
            end += crlf ? 2 : 1;
        }
        lines.push_back(line);
        start = end;
    }
    return lines;
}

// The section a header line opens, or a null string.
QString HeaderName(const QString& line)
{
    const QString t = Trim(line);
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) return Trim(t.mid(1, t.size() - 2));
    return QString();
}

// The key of a "name=value" line, or a null string.
QString KeyOfLine(const QString& line)
{
    const QString t = Trim(line);
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return QString();
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    return eq > 0 ? Trim(t.left(eq)) : QString();
}

QByteArray EncodeKeepingForm(const QString& text, TIniEncoding encoding, bool mark, bool cp1252)
{
    QByteArray bytes = Encode(text, encoding);
    if (encoding == TIniEncoding::ieAnsi && cp1252) {
        bytes.clear();
        for (const QChar c : text) {
            uint8_t b = '?';
            CharToCp1252(c.unicode(), b);
            bytes.append(static_cast<char>(b));
        }
    }
    const int markSize = encoding == TIniEncoding::ieUtf8 ? 3 : encoding == TIniEncoding::ieAnsi ? 0 : 2;
    if (!mark && markSize > 0) bytes.remove(0, markSize);
    return bytes;
}

}  // namespace

void UpdateIniFileInPlace(const QString& fileName, const TMemIniFile& changes, const TIniKeyList& removals)
{
    QByteArray bytes;
    ReadIniBytes(fileName, bytes);
    TIniEncoding encoding = TIniEncoding::ieAnsi;
    const QString text = Decode(bytes, encoding, fileName);
    const bool mark = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    const bool cp1252 = encoding == TIniEncoding::ieAnsi && ValidUtf8Prefix(bytes) != bytes.size();
    std::vector<TIniLine> lines = SplitLines(text);
    // New lines end as the file's lines do.
    QString eol;
    for (const TIniLine& l : lines)
        if (!l.end.isEmpty()) {
            eol = l.end;
            break;
        }
    if (eol.isEmpty()) eol = encoding == TIniEncoding::ieAnsi || encoding == TIniEncoding::ieUtf8 ? QStringLiteral("\n")
                                                                                                   : QStringLiteral("\r\n");

    const auto removed = [&removals](const QString& section, const QString& key) {
        for (const auto& r : removals)
            if (SameName(r.first, section) && SameName(r.second, key)) return true;
        return false;
    };
    std::vector<TIniLine> out;
    out.reserve(lines.size());
    QString section;
    QStringList done;  // "section\nkey" of the changes written
    // Where each section's first block ends: after its last key line.
    std::vector<std::pair<QString, size_t>> blockEnds;
    bool firstBlock = false;
    for (const TIniLine& line : lines) {
        const QString header = HeaderName(line.text);
        if (!header.isNull()) {
            section = header;
            firstBlock = std::none_of(blockEnds.begin(), blockEnds.end(),
                                      [&header](const auto& b) { return SameName(b.first, header); });
            out.push_back(line);
            if (firstBlock) blockEnds.emplace_back(header, out.size());
            continue;
        }
        const QString key = section.isNull() ? QString() : KeyOfLine(line.text);
        if (key.isNull()) {
            out.push_back(line);
            continue;
        }
        if (removed(section, key)) continue;
        const QString id = section.toLower() + QLatin1Char('\n') + key.toLower();
        TIniLine kept = line;
        if (changes.ValueExists(section, key) && !done.contains(id)) {
            // The key's own spelling and the blanks around "=" stay.
            const qsizetype eq = line.text.indexOf(QLatin1Char('='));
            qsizetype valueStart = eq + 1;
            while (valueStart < line.text.size() && line.text.at(valueStart) == QLatin1Char(' ')) ++valueStart;
            kept.text = line.text.left(valueStart) + changes.ReadString(section, key, QString());
            done << id;
        }
        out.push_back(kept);
        if (firstBlock) blockEnds.back().second = out.size();
    }

    // Keys the file does not hold yet: at the end of their section's first
    // block, or in a section of their own at the end of the file.
    std::vector<std::pair<size_t, TIniLine>> inserts;
    std::vector<TIniLine> appended;
    for (const QString& sec : changes.ReadSections()) {
        std::vector<TIniLine> missing;
        for (const QString& key : changes.ReadSection(sec)) {
            if (done.contains(sec.toLower() + QLatin1Char('\n') + key.toLower())) continue;
            missing.push_back({key + QLatin1Char('=') + changes.ReadString(sec, key, QString()), eol});
        }
        if (missing.empty()) continue;
        const auto block = std::find_if(blockEnds.begin(), blockEnds.end(),
                                        [&sec](const auto& b) { return SameName(b.first, sec); });
        if (block != blockEnds.end()) {
            for (const TIniLine& l : missing) inserts.emplace_back(block->second, l);
        } else {
            if (!out.empty() || !appended.empty()) appended.push_back({QString(), eol});
            appended.push_back({QLatin1Char('[') + sec + QLatin1Char(']'), eol});
            appended.insert(appended.end(), missing.begin(), missing.end());
        }
    }
    // From the back, so that the positions before stay valid.
    std::stable_sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto it = inserts.begin(); it != inserts.end();) {
        auto last = it;
        while (last != inserts.end() && last->first == it->first) ++last;
        std::vector<TIniLine> group;
        for (auto g = it; g != last; ++g) group.push_back(g->second);
        const size_t at = it->first;
        // A last line without its end gets one before anything follows it.
        if (at > 0 && out[at - 1].end.isEmpty()) out[at - 1].end = eol;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), group.begin(), group.end());
        it = last;
    }
    if (!appended.empty()) {
        if (!out.empty() && out.back().end.isEmpty()) out.back().end = eol;
        out.insert(out.end(), appended.begin(), appended.end());
    }

    QString result;
    for (const TIniLine& l : out) result += l.text + l.end;
    SaveIniBytes(fileName, EncodeKeepingForm(result, encoding, mark, cp1252), HoldsStoredPassword(result));
}

}  // namespace corvasta
