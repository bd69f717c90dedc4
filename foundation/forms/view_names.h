#pragma once
// Lists, trees and tables named by the label tied to them. Qt gives most
// controls the text of their buddy label as the name a screen reader
// reads, but not an item view: a list under "&Recipients:" would be read
// as a list without a name.
#include <QString>

class QAbstractItemView;

namespace corvasta {

// A label's text as it is read: without the '&' that marks its access key
// ("&&" stays one '&').
QString WithoutAccessKeyMark(const QString& Text);

// Gives View the text of the label tied to it as its accessible name,
// unless it has a name of its own. A name it took from a label before is
// replaced, and dropped once no label is tied to it.
void NameViewByItsLabel(QAbstractItemView* View);

// Does that for every item view of the program, those made later included,
// whenever one shows and whenever the language changes.
void NameItemViewsByTheirLabels();

}  // namespace corvasta
