#pragma once
// What the two security-copy dialogs (backup copies and synchronisation
// copies) build alike: the four location buttons as one group, and the
// buttons that append a date or time placeholder to a suffix field.
#include <initializer_list>

class QButtonGroup;
class QLineEdit;
class QRadioButton;
class QToolButton;
class QWidget;

namespace corvasta {

// The location buttons in one group owned by owner, with the TSecLocation
// values as their ids.
QButtonGroup* MakeSecLocationGroup(QWidget* owner, QRadioButton* original, QRadioButton* subDir,
                                   QRadioButton* sepDir, QRadioButton* root);

struct TPlaceholderButton {
    QToolButton* Button;
    QLineEdit* Edit;
    const char* Placeholder;
};

// Each button appends its placeholder to its field. The buttons' captions
// (the placeholders) and the folder example are the same in every
// language: they are marked as run-time texts.
void ConnectPlaceholderButtons(QWidget* owner, QWidget* folderExample,
                               std::initializer_list<TPlaceholderButton> buttons);

}  // namespace corvasta
