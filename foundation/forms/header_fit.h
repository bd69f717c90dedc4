#pragma once
// Column headers whose texts are never cut. A header's texts change with
// the language (German ones are often longer), while its columns keep the
// widths the layout gave them; a column narrower than its header's text
// shows that text cut ("Letzte Ausführu").
class QHeaderView;

namespace corvasta {

// Widens each column of Header that is narrower than its header's text.
// A column is never made narrower: a width the person chose stays, and a
// column that fits its text in one language still fits it after a switch
// back. Columns that size themselves (stretched or fitted to their
// contents) are left alone.
void FitColumnsToHeaderTexts(QHeaderView* Header);

// Does that for every header of every window of the program, those made
// later included, whenever one shows and whenever its texts change.
void KeepColumnHeadersWhole();

}  // namespace corvasta
