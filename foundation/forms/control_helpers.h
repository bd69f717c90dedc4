#pragma once
// Small helpers for controls: switching tool tips of a whole window,
// appending to an edit field, and keeping a combo box's most-recent list.
#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;

namespace corvasta {

// Shows or hides the tool tips of every control inside Control (its
// children and, recursively, theirs).
void SetShowHints(QWidget* Control, bool Show);

// Appends Text to the field, focuses it and puts the caret at the end
// without a selection.
void AppendToEdit(QLineEdit* Edit, const QString& Text);

// Puts S at the top of the combo box's items (an entry equal to it ignoring
// case moves up and takes its spelling; a new entry drops the last one of a
// full list, full meaning the number of items the drop-down shows), then
// selects the first item. An empty S changes nothing.
void AddToComboHistory(QComboBox* Combo, const QString& S);
void AddComboItem(QComboBox* Combo, const QString& Text);
// AddComboItem with the combo box's own current text.
void UpdateComboHistory(QComboBox* Combo);

}  // namespace corvasta
