/*
 * Keeps a list of language names, each with its code packed into an integer, and remembers which
 * one is selected. The base file decides which entries exist; a translated file only renames them.
 * Entry 0 is the system default with code 0, and the rest are sorted by name, so an index holds
 * only until the next load. A load that changes the list ends in RebuildMenu, and a selection goes
 * through CheckMenuItem, where a derived menu follows along.
 */
#include "foundation/language_list.h"

#include "platform/translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace corvasta {

TLangCodeString LangCodeOf(const QString& text)
{
    return text.left(2);
}

// "de" gives 0x64 | 0x65 << 8 = 0x6564, and an empty code gives 0, the value of the system default
// entry.
int PackLangCode(const TLangCodeString& code)
{
    int packed = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(code.size(), 2); ++i)
        packed |= (code[i].unicode() & 0xFF) << (8 * i);
    return packed;
}

namespace {

TLangCodeString UnpackLangCode(int packed)
{
    QString code;
    for (int i = 0; i < 2; ++i) {
        const int c = (packed >> (8 * i)) & 0xFF;
        if (c == 0) break;
        code += QChar(c);
    }
    return code;
}

}  // namespace

TLanguageList::TLanguageList(const QString& APath, const QString& Filename) : path_(APath), name_(Filename)
{
    if (!path_.isEmpty() && !path_.endsWith(QLatin1Char('/'))) path_ += QLatin1Char('/');
    // Virtual calls made during construction stay in this class, so this first load does not reach
    // a derived RebuildMenu.
    ReloadLanguageFile();
}

// "de=Deutsch # German" gives the pair "de", "Deutsch". Lines with no "=", no code or no name are
// skipped, and duplicate codes are kept in file order.
std::vector<std::pair<QString, QString>> TLanguageList::ReadNameFile(const QString& fileName, bool* exists)
{
    std::vector<std::pair<QString, QString>> lines;
    QFile file(fileName);
    *exists = QFileInfo(fileName).isFile() && file.open(QIODevice::ReadOnly);
    if (!*exists) return lines;
    QTextStream stream(&file);  // UTF-8 unless a byte-order mark says otherwise
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString code = LangCodeOf(line.left(eq));
        QString name = line.mid(eq + 1);
        const qsizetype comment = name.indexOf(QLatin1Char('#'));
        if (comment >= 0) name.truncate(comment);
        name = name.trimmed();
        if (code.trimmed().isEmpty() || name.isEmpty()) continue;
        lines.emplace_back(code, name);
    }
    return lines;
}

void TLanguageList::Sort()
{
    // The system default stays first: its name only happens to sort there.
    std::stable_sort(entries_.begin() + (entries_.empty() ? 0 : 1), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
}

bool TLanguageList::ReloadLanguageFile()
{
    bool exists = false;
    const auto lines = ReadNameFile(path_ + name_, &exists);
    if (!exists) return false;
    entries_.clear();
    entries_.push_back({Tr("&System default"), 0});
    for (const auto& [code, name] : lines) entries_.push_back({name, PackLangCode(code)});
    Sort();
    RebuildMenu();
    return true;
}

bool TLanguageList::LoadLanguageNames(const TLangCodeString& LangCode)
{
    if (LangCode.isEmpty()) return false;
    // Starts from the base names, so that a name the new translation lacks does not stay in the
    // previous language.
    ReloadLanguageFile();
    bool exists = false;
    const auto lines = ReadNameFile(path_ + QStringLiteral("locale/") + LangCode + QStringLiteral("/LC_MESSAGES/") + name_,
                                    &exists);
    if (exists) {
        for (const auto& [code, name] : lines) {
            const int index = IndexOfCode(code);
            if (index >= 0) entries_[static_cast<size_t>(index)].name = name;
        }
        Sort();
        RebuildMenu();
    }
    // Comes after the sort, which moves entries, and after the renaming, so that currentLanguage_
    // takes the translated name. It runs without a translated file too: a false result does not
    // mean that nothing was selected.
    SetSelectedLanguageCode(LangCode);
    return exists;
}

QString TLanguageList::Name(int Index) const
{
    if (Index < 0 || Index >= Count()) return QString();
    return entries_[static_cast<size_t>(Index)].name;
}

TLangCodeString TLanguageList::GetLangCode(int Index) const
{
    if (Index < 0 || Index >= Count()) return QString();
    return UnpackLangCode(entries_[static_cast<size_t>(Index)].code);
}

int TLanguageList::IndexOfCode(const TLangCodeString& Code) const
{
    const int packed = PackLangCode(Code);
    for (int i = 0; i < Count(); ++i)
        if (entries_[static_cast<size_t>(i)].code == packed) return i;
    return -1;
}

void TLanguageList::SetSelectedLanguageCode(const TLangCodeString& Code)
{
    const int index = IndexOfCode(Code);
    if (index < 0) return;
    // langCode_ still holds the old code during this call, so an override must go by the index it
    // is given.
    CheckMenuItem(index);
    langCode_ = LangCodeOf(Code);
    currentLanguage_ = Name(index);
}

void TLanguageList::LanguageItemClick(int Index)
{
    if (!OnLanguageItemClick || Index < 0 || Index >= Count()) return;
    OnLanguageItemClick(GetLangCode(Index));
}

}  // namespace corvasta
