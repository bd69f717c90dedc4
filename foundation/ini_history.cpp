/*
 * Moves most-recent lists between a caller's string list and numbered keys of an ini section. The
 * variants taking a file name open the file and hand over to LoadHistory or SaveHistory; on
 * saving, UpdateFile then writes the result. AddToHistory and RemoveFromHistory change only the
 * list in memory, so the caller has to save it afterwards.
 */
#include "foundation/ini_history.h"

namespace corvasta {

namespace {

QString KeyName(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("History") : name;
}

qsizetype IndexIgnoringCase(const QStringList& strings, const QString& s)
{
    for (qsizetype i = 0; i < strings.size(); ++i)
        if (strings.at(i).compare(s, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

}  // namespace

int HistoryKeyIndex(const QString& key, const QString& name)
{
    // At most nine digits are accepted, because 999999999 still fits an int while ten digits might
    // overflow it. For the name "History", "history12" gives 12 and "History" alone gives -1.
    if (!key.startsWith(name, Qt::CaseInsensitive) || key.size() == name.size() || key.size() - name.size() > 9)
        return -1;
    int index = 0;
    for (QChar c : QStringView(key).mid(name.size())) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        index = index * 10 + (c.unicode() - '0');
    }
    return index;
}

void LoadHistory(const TMemIniFile& ini, const QString& section, const QString& name, QStringList& strings,
                 bool quote, int maxCount)
{
    if (!ini.SectionExists(section)) return;
    const QString key = KeyName(name);
    strings.clear();
    // maxCount bounds the key numbers, so gaps make the result shorter and a value stored at or
    // beyond maxCount is not read.
    for (int i = 0; i < maxCount; ++i) {
        QString value = ini.ReadString(section, key + QString::number(i), QString());
        if (value.isEmpty()) continue;
        if (quote) value.replace(QLatin1Char('#'), QLatin1Char('"'));
        strings << value;
    }
}

void LoadHistoryFromFile(const QString& fileName, const QString& section, const QString& name, QStringList& strings,
                         bool quote, int maxCount)
{
    const TMemIniFile ini(fileName);
    LoadHistory(ini, section, name, strings, quote, maxCount);
}

void SaveHistory(TMemIniFile& ini, const QString& section, const QString& name, bool erase,
                 const QStringList& strings, bool quote, int maxCount)
{
    if (erase) ini.EraseSection(section);
    const QString key = KeyName(name);
    // The lower bound of 0 matters for the deletion below: HistoryKeyIndex gives -1 for a foreign
    // key, and with a negative count such keys would be deleted as well. A count of 0 removes just
    // the numbered ones.
    const int count = std::max(0, std::min<int>(maxCount, static_cast<int>(strings.size())));
    for (int i = 0; i < count; ++i) {
        QString value = strings.at(i);
        if (quote) value.replace(QLatin1Char('"'), QLatin1Char('#'));
        ini.WriteString(section, key + QString::number(i), value);
    }
    // Entries beyond the new end would come back at the next load; an older
    // list may have had gaps, so every numbered key is looked at.
    for (const QString& existing : ini.ReadSection(section))
        if (HistoryKeyIndex(existing, key) >= count) ini.DeleteKey(section, existing);
}

void SaveHistoryToFile(const QString& fileName, const QString& section, const QString& name, bool erase,
                       const QStringList& strings, bool quote, int maxCount)
{
    TMemIniFile ini(fileName);
    SaveHistory(ini, section, name, erase, strings, quote, maxCount);
    ini.UpdateFile();
}

void AddToHistory(QStringList& strings, const QString& s, int maxCount)
{
    if (s.isEmpty()) return;
    const qsizetype i = IndexIgnoringCase(strings, s);
    if (i < 0) {
        // At most one entry is dropped for each new one, so a list already longer than maxCount
        // keeps its length.
        if (strings.size() >= maxCount && !strings.isEmpty()) strings.removeLast();
        strings.prepend(s);
        return;
    }
    if (i > 0) strings.move(i, 0);
    // Written even when the entry was already on top, since its upper or lower case may differ.
    strings[0] = s;
}

void RemoveFromHistory(QStringList& strings, const QString& s)
{
    if (s.isEmpty()) return;
    const qsizetype i = IndexIgnoringCase(strings, s);
    if (i >= 0) strings.removeAt(i);
}

}  // namespace corvasta
