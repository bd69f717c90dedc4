/*
 * Answers the placeholder dialog's questions from one constant table that holds a list of texts
 * for each page. An empty text marks an item that leads to another page, so the lookup of a text
 * and the lookup of a link complement each other for the same item. Item numbers are positions in
 * these lists, and the cycle limits depend on them. A page or item out of range gives an empty or
 * zero answer and does not reach the table.
 */
#include "task/placeholder_choices.h"

#include <algorithm>
#include <array>
#include <vector>

namespace corvasta {

namespace {

// An empty entry leads to another page (PlaceholderLink).
const std::array<std::vector<const char*>, pgCount>& Tables()
{
    // The lists stand in the order of TPhPage, because the page value is the index. Moving an
    // entry of the time page also shifts the item numbers PlaceholderCycleMaximum switches on.
    static const std::array<std::vector<const char*>, pgCount> tables = {{
        // pgDate
        {"%date%", "%yaw%", "%dow%", "%ldow%", "%dnw%", "%day%", "%week%", "%dom%", "%wom%", "%month%", "%lmonth%",
         "%year%", ""},
        // pgTime
        {"%time%", "%hour%", "%minute%", "%d#?%", "%w#?%", "%m#?%", "%v#?%", "%username%", "%computername%",
         "%volume%", "%mode%", ""},
        // pgPath
        {"%vellpath%", "%apppath%", "%profile%", "%desktop%", "%favorites%", "%progfiles%", "%progpath%",
         "%username%", "%computername%", ""},
        // pgSystem
        {"%appdata%", "%localappdata%", "%allusersprofile%", "%public%", "%programfiles%", "%commonprogramfiles%",
         "%programfiles(x86)%", "%commonprogramfiles(x86)%", "%programdata%"},
        // pgMail
        {"%taskname%", "%username%", "%computername%", "%start%", "%end%", "%duration%", "%status%"},
        // pgPreExec
        {"", "%taskname%", "%dest%", "%zipname%", "%sysdir%", "%taskdir%", "%progpath%", "%username%", "%password%"},
        // pgPostExec
        {"", "%taskname%", "%dest%", "%zipname%", "%sysdir%", "%taskdir%", "%progpath%", "%username%", "%password%",
         "%logfile%", "%status%"},
        // pgBuLog
        {"%date%", "%time%", "%yaw%", "%yam%", "%year%", "%username%", "%computername%", "%dest%", "%drive%",
         "%volume%"},
        // pgOtherLog
        {"%date%", "%time%", "%yaw%", "%yam%", "%year%", "%username%", "%computername%"},
    }};
    return tables;
}

bool Valid(TPhPage Page, int Item)
{
    // Has to hold before an item is used as an index, since operator[] of std::vector makes no
    // check of its own.
    return Page >= 0 && Page < pgCount && Item >= 0 && Item < PlaceholderItemCount(Page);
}

}  // namespace

TPhPage FirstPlaceholderPage(TPhType Kind)
{
    switch (Kind) {
    case ptTime: return pgDate;
    case ptPath: return pgPath;
    case ptMail: return pgMail;
    case ptPreEx: return pgPreExec;
    case ptPostEx: return pgPostExec;
    case ptBuLog: return pgBuLog;
    case ptOtherLog: return pgOtherLog;
    }
    return pgDate;
}

int PlaceholderItemCount(TPhPage Page)
{
    if (Page < 0 || Page >= pgCount) return 0;
    return static_cast<int>(Tables()[Page].size());
}

QString PlaceholderOfItem(TPhPage Page, int Item)
{
    if (!Valid(Page, Item)) return QString();
    return QString::fromLatin1(Tables()[Page][Item]);
}

TPhLink PlaceholderLink(TPhPage Page, int Item)
{
    // None of the lists holds more than one empty entry, so once the item is known to be a link
    // the page alone decides the target.
    if (!Valid(Page, Item) || !PlaceholderOfItem(Page, Item).isEmpty()) return {};
    switch (Page) {
    case pgDate: return {true, pgTime, 0};
    case pgTime: return {true, pgDate, 0};
    case pgPath: return {true, pgSystem, 0};
    case pgPreExec:
    case pgPostExec: return {true, pgDate, 0};
    default: return {};
    }
}

int PlaceholderCycleMaximum(TPhPage Page, int Item)
{
    if (Page != pgTime) return 0;
    switch (Item) {
    // Items 3 to 6 are "%d#?%", "%w#?%", "%m#?%" and "%v#?%", in that order.
    case 3: return 366;
    case 4: return 53;
    case 5: return 12;
    case 6: return 99;
    default: return 0;
    }
}

QString ChosenPlaceholder(TPhPage Page, int Item, int Cycle)
{
    QString result = PlaceholderOfItem(Page, Item);
    const int maximum = PlaceholderCycleMaximum(Page, Item);
    if (maximum > 0 && result.contains(QLatin1Char('#'))) {
        // The field keeps its own bounds; a value from elsewhere is held to
        // them all the same.
        const int cycle = std::clamp(Cycle, PlaceholderCycleMinimum, maximum);
        // The "?" gives way but the "#" stays: item 3 with Cycle 400 becomes "%d#366%", with Cycle
        // 0 "%d#2%".
        result.replace(QLatin1Char('?'), QString::number(cycle));
    }
    return result;
}

}  // namespace corvasta
