#pragma once
// Small helpers for controls: switching tool tips of a whole window,
// appending to an edit field, and keeping a combo box's most-recent list.
#include <QString>

#include <functional>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QWidget;

namespace corvasta {

// Shows or hides the tool tips of every control inside Control (its
// children and, recursively, theirs).
void SetShowHints(QWidget* Control, bool Show);
// Shows or hides the tool tips of every window of the program, those
// opened later included (the program's tool-tip setting).
void SetShowHintsEverywhere(bool Show);

// Names the texts of Control ("text", "toolTip", "title") that are filled
// at run time from data or taken as given from a caller, so that checks of
// the catalogues do not look them up (property "runtimeTexts").
void MarkRuntimeTexts(QWidget* Control, const QStringList& Properties);

// Appends Text to the field, focuses it and puts the caret at the end
// without a selection.
void AppendToEdit(QLineEdit* Edit, const QString& Text);

// A field that only shows what the button beside it sets: it takes neither
// the focus nor keys, and is drawn on the window's background, so that it
// does not invite typing that would go nowhere.
void ShowAsDisplayField(QLineEdit* Edit);

// A left click on a display field opens the window that sets what it shows
// (a greyed field taking no focus would leave the keys typed next to the
// field that had it).
void OpenOnClick(QLineEdit* Edit, std::function<void()> Open);

// A click into a date or time field selects the section it lands in, so
// that digits typed next replace it ("0812" gives 08:12). Left alone, the
// click only places the caret, and a digit put before a full section makes
// the text invalid: every key is refused without a sign.
void SelectSectionOnClick(QDateTimeEdit* Edit);

// Inserts what Choose gives (nothing when it gives an empty text) in place
// of the field's selection or at its caret as they were before Choose ran,
// then focuses the field. A field loses its selection when the focus
// leaves it for another window, depending on how the window system
// activates that window, so both are taken first.
void InsertAtSelection(QLineEdit* Edit, const std::function<QString()>& Choose);

// The simple style: an edit field without a drop-down button (a history
// with at most one entry has nothing to choose from).
void SetComboSimpleStyle(QComboBox* Combo, bool Simple);
bool ComboSimpleStyle(const QComboBox* Combo);

// Completion offers the history's entries but keeps the case the user
// types: a new spelling is to replace the stored one.
void KeepTypedCase(QComboBox* Combo);

// The combo box's items from the history keys "History0" ... of the section
// (MaxCount negative: the number of items the drop-down shows), the first
// one selected; drop-down style with more than one item, else simple.
void LoadComboHistory(const QString& FileName, const QString& Section, QComboBox* Combo, int MaxCount, bool Quote);
// The items written back as "History0" ... (Erase: the section first).
void SaveComboHistory(const QString& FileName, const QString& Section, bool Erase, const QComboBox* Combo,
                      int MaxCount, bool Quote);

// Puts S at the top of the combo box's items (an entry equal to it ignoring
// case moves up and takes its spelling; a new entry drops the last one of a
// full list, full meaning the number of items the drop-down shows), then
// selects the first item; the style follows the count as above. An empty S
// changes nothing.
void AddToComboHistory(QComboBox* Combo, const QString& S);
void AddComboItem(QComboBox* Combo, const QString& Text);
// AddComboItem with the combo box's own current text.
void UpdateComboHistory(QComboBox* Combo);

}  // namespace corvasta
