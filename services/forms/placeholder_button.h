#pragma once
// The "Insert placeholder" buttons of the service dialogs. The placeholder
// dialog belongs to the task windows, which build on these; the program
// hands it in at start. Without it the buttons are hidden, never dead.
#include <QPoint>
#include <QString>

#include <functional>

class QAbstractButton;
class QComboBox;

namespace corvasta {

// Which placeholders fit the field: the date and time ones of a folder
// name, or those of a mail.
enum class TServicePlaceholders { DateTime, Mail };

// Shows the placeholder dialog at Pos (screen); the chosen text, empty on
// Cancel.
using TPlaceholderChooser = std::function<QString(QPoint Pos, TServicePlaceholders Kind)>;

// An empty chooser takes it away again.
void InstallPlaceholderChooser(TPlaceholderChooser Chooser);
bool HasPlaceholderChooser();

// Button is shown while a chooser is installed; a click puts the chosen
// placeholder into the text field of Box at its caret, over a selection.
void ConnectPlaceholderButton(QAbstractButton* Button, QComboBox* Box, TServicePlaceholders Kind);

}  // namespace corvasta
