/*
 * Keeps one program-wide chooser and connects insert buttons to it. A click looks the chooser up
 * anew, so one installed later also serves buttons connected before.
 */
#include "services/forms/placeholder_button.h"

#include "foundation/forms/control_helpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QStyle>

#include <utility>

namespace corvasta {

namespace {

TPlaceholderChooser& Chooser()
{
    static TPlaceholderChooser chooser;
    return chooser;
}

}  // namespace

void InstallPlaceholderChooser(TPlaceholderChooser Chooser_)
{
    Chooser() = std::move(Chooser_);
}

bool HasPlaceholderChooser()
{
    return static_cast<bool>(Chooser());
}

void ConnectPlaceholderButton(QAbstractButton* Button, QComboBox* Box, TServicePlaceholders Kind)
{
    // Visibility is settled once, during this call, so the chooser has to be installed first.
    Button->setVisible(HasPlaceholderChooser());
    // The style's icon where the desktop has no icon theme.
    Button->setIcon(QIcon::fromTheme(QStringLiteral("insert-text"),
                                     Button->style()->standardIcon(QStyle::SP_FileDialogListView)));
    // Box as the context ends the connection when it is destroyed, so the captured pointer is not
    // used afterwards.
    QObject::connect(Button, &QAbstractButton::clicked, Box, [Button, Box, Kind] {
        if (!Chooser()) return;
        const QPoint below = Button->mapToGlobal(QPoint(Button->width(), Button->height()));
        InsertAtSelection(Box->lineEdit(), [below, Kind] { return Chooser()(below, Kind); });
    });
}

}  // namespace corvasta
