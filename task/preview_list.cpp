/*
 * Turns the marked text lines of a source scan into what a preview window displays. ShownLines
 * picks indexes and copies no lines, and FindPreviewLine walks such an index list, so a search
 * finds shown lines only and answers with a row of the display, not an index of the scan. The
 * index list must therefore belong to the lines passed along with it.
 */
#include "task/preview_list.h"

#include "foundation/display_texts.h"
#include "foundation/string_utils.h"
#include "platform/translation.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvasta {

std::vector<int> ShownLines(const std::vector<TScanLine>& lines, TPreviewDirs dirs)
{
    std::vector<int> shown;
    shown.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const TScanLine& line = lines[i];
        // An empty text has no front() to read; it counts as a listed file.
        const QChar mark = line.Text.isEmpty() ? QLatin1Char(' ') : line.Text.front();
        // File lines and "!" lines keep this default, as only the two folder marks depend on dirs.
        bool show = true;
        if (mark == QLatin1Char('#'))
            show = dirs == pdAll;
        else if (mark == QLatin1Char('*'))
            show = dirs != pdNotEmpty || line.Count != 0;
        if (show) shown.push_back(static_cast<int>(i));
    }
    return shown;
}

TPreviewItem PreviewItem(const TScanLine& line, bool notExcluded)
{
    TPreviewItem item;
    const QChar mark = line.Text.isEmpty() ? QLatin1Char(' ') : line.Text.front();
    const QString rest = line.Text.mid(1);
    item.Caption = rest.section(QLatin1Char('|'), 0, 0);
    if (mark == QLatin1Char('*')) {
        item.Image = piFolder;
        // Count may be the -1 of a line without a count; max turns that into 0.
        item.Size = FormatCountText(Tr("No files"), Tr("1 file"), Tr("%u files"), std::max(line.Count, 0), true);
    } else if (mark == QLatin1Char('#')) {
        item.Image = piNotListed;
        item.Size = notExcluded ? Tr("not excluded") : Tr("excluded");
    } else if (mark == QLatin1Char('!')) {
        item.Image = piUnreadable;
        // Takes all that follows the first "|", so a reason may itself contain that character.
        item.Size = Tr("cannot be read") + QLatin1String(": ") + rest.section(QLatin1Char('|'), 1);
    } else {
        item.Time = rest.section(QLatin1Char('|'), 1, 1);
        item.Size = rest.section(QLatin1Char('|'), 2);
    }
    return item;
}

QString PreviewHint(int32_t count, int64_t bytes)
{
    return FormatCountTextStr(Tr("No files"), Tr("1 file totaling %s"), Tr("%u files totaling %s"), count,
                              SizeStr(bytes), true);
}

int FindPreviewLine(const std::vector<TScanLine>& lines, const std::vector<int>& shown, int from,
                    const QString& text)
{
    // "doc" becomes "*doc*", while "*.doc" stays as typed and must then cover the whole line. An
    // empty text becomes "**" and matches the first line tried.
    QString pattern = text;
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')))
        pattern = QLatin1Char('*') + pattern + QLatin1Char('*');
    // "*" and "?" are the only wildcards: every other character stands for
    // itself, "/" and "[" included.
    QString expr;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            expr += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            expr += QLatin1Char('.');
        else
            expr += QRegularExpression::escape(QString(c));
    }
    // The match runs over the raw line, mark and "|" included, so "a*" finds no file line, which
    // begins with a blank.
    const QRegularExpression re(QRegularExpression::anchoredPattern(expr),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // The line at from is tried too: to go on after a hit, a caller passes its position plus one.
    for (int p = std::max(from, 0); p < static_cast<int>(shown.size()); ++p)
        if (re.match(lines[static_cast<size_t>(shown[static_cast<size_t>(p)])].Text).hasMatch()) return p;
    return -1;
}

}  // namespace corvasta
