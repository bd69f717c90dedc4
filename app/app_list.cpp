/*
 * Each entry is saved as one "description|path" value under a numbered key and split again on
 * loading. The overloads that take a file name open the ini file and pass it to those that take an
 * open one. The free functions turn entry indexes into key and menu names and back, and work out
 * where an index ends up after a removal or a move, with -1 for no entry.
 */
#include "app/app_list.h"

#include "foundation/unicode_ini_file.h"
#include "foundation/list_count.h"

#include <QFileInfo>

#include <cstdio>

namespace corvasta {

int TAppList::AddApp(const QString& Desc, const QString& AppPath)
{
    apps_.push_back({Desc, AppPath});
    return Count() - 1;
}

void TAppList::LoadFromIni(const TMemIniFile& Ini, const QString& Section)
{
    QString damage;
    const int n = ReadListCount(Ini, Section, QStringLiteral("Count"), damage);
    if (!damage.isEmpty()) std::fprintf(stderr, "%s\n", damage.toUtf8().constData());
    for (int i = 0; i < n; ++i) {
        const QString value = Ini.ReadString(Section, AppKey(i), QString());
        // The first bar ends the description, so "A|B|C" gives "A" and the path "B|C". A result of
        // 0 is an empty description, -1 a value without a bar; both are passed over.
        const qsizetype bar = value.indexOf(QLatin1Char('|'));
        if (bar <= 0) continue;
        const QString path = value.mid(bar + 1);
        if (!path.isEmpty() && QFileInfo(path).isFile()) AddApp(value.left(bar), path);
    }
}

bool TAppList::LoadFromIni(const QString& FileName, const QString& Section)
{
    if (!QFileInfo::exists(FileName)) return false;
    LoadFromIni(TMemIniFile(FileName), Section);
    return true;
}

void TAppList::SaveToIni(TMemIniFile& Ini, const QString& Section) const
{
    Ini.WriteInteger(Section, QStringLiteral("Count"), Count());
    for (int i = 0; i < Count(); ++i)
        Ini.WriteString(Section, AppKey(i), apps_[static_cast<size_t>(i)].Caption + QLatin1Char('|') +
                                                apps_[static_cast<size_t>(i)].AppPath);
}

void TAppList::SaveToIni(const QString& FileName, const QString& Section) const
{
    TMemIniFile ini(FileName);
    SaveToIni(ini, Section);
    ini.UpdateFile();
}

QString AppKey(int Index)
{
    // Two is the least width, not a limit: 7 gives "App07", 100 gives "App100".
    return QStringLiteral("App%1").arg(Index, 2, 10, QLatin1Char('0'));
}

QString AppMenuName(int Index)
{
    return QStringLiteral("mi") + AppKey(Index);
}

int AppIndexOfMenuName(const QString& Name)
{
    if (!Name.startsWith(QLatin1String("miApp"))) return -1;
    bool ok = false;
    // "miApp07" leaves "07", read as decimal 7. A bare "miApp" leaves an empty text, which fails
    // to convert.
    const int i = Name.mid(5).toInt(&ok);
    return ok && i >= 0 ? i : -1;
}

int SelectionAfterRemove(int Removed, int Count)
{
    if (Count <= 0) return -1;
    // Removing entry 1 of three leaves Count 2 and keeps 1; removing entry 2 gives 1, the new
    // last.
    return Removed < Count ? Removed : Count - 1;
}

int MoveApp(TAppList& List, int Index, int Delta)
{
    const int to = Index + Delta;
    if (Index < 0 || Index >= List.Count() || to < 0 || to >= List.Count()) return Index;
    List.Exchange(Index, to);
    return to;
}

QString AppChoiceFolder(const TAppList& List, int Selected, const QString& Fallback)
{
    if (Selected < 0 || Selected >= List.Count()) return Fallback;
    return QFileInfo(List.GetApp(Selected)).absolutePath();
}

QString ProposedAppCaption(const QString& AppPath)
{
    return QFileInfo(AppPath).completeBaseName();
}

}  // namespace corvasta
