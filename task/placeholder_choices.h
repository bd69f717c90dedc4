#pragma once
// What the placeholder dialog offers: its pages, the placeholder each item
// gives, the items that lead to another page, and the cycle length of the
// alternating placeholders.
#include <QString>

namespace corvasta {

// The kind of field a placeholder is wanted for; it chooses the first page.
enum TPhType { ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog };

enum TPhPage { pgDate, pgTime, pgPath, pgSystem, pgMail, pgPreExec, pgPostExec, pgBuLog, pgOtherLog, pgCount };

TPhPage FirstPlaceholderPage(TPhType Kind);

// Number of items of a page.
int PlaceholderItemCount(TPhPage Page);

// The placeholder of an item, "%d#?%" style for the alternating ones; empty
// for an item that leads to another page.
QString PlaceholderOfItem(TPhPage Page, int Item);

// Where an item leads: the page, and the item selected there; none when
// the item is a placeholder.
struct TPhLink {
    bool Leads = false;
    TPhPage Page = pgDate;
    int Item = 0;
};
TPhLink PlaceholderLink(TPhPage Page, int Item);

// The greatest cycle an alternating item of the time page takes; 0 for
// items without a cycle.
int PlaceholderCycleMaximum(TPhPage Page, int Item);
inline constexpr int PlaceholderCycleMinimum = 2;

// The text OK gives for the chosen item: the placeholder with its "?"
// replaced by Cycle where it alternates.
QString ChosenPlaceholder(TPhPage Page, int Item, int Cycle);

}  // namespace corvasta
