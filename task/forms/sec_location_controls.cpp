/*
 * Gives four radio buttons their ids as one group and wires each placeholder button so that a
 * click appends its text to its own field.
 */
#include "task/forms/sec_location_controls.h"

#include "foundation/forms/control_helpers.h"
#include "task/sec_copy_dialog_rules.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

namespace corvasta {

QButtonGroup* MakeSecLocationGroup(QWidget* owner, QRadioButton* original, QRadioButton* subDir,
                                   QRadioButton* sepDir, QRadioButton* root)
{
    auto* group = new QButtonGroup(owner);
    group->addButton(original, slOriginal);
    group->addButton(subDir, slSubDir);
    group->addButton(sepDir, slSepDir);
    group->addButton(root, slRoot);
    return group;
}

void ConnectPlaceholderButtons(QWidget* owner, QWidget* folderExample,
                               std::initializer_list<TPlaceholderButton> buttons)
{
    MarkRuntimeTexts(folderExample, {QStringLiteral("text")});
    for (const TPlaceholderButton& p : buttons) {
        MarkRuntimeTexts(p.Button, {QStringLiteral("text")});
        // Pointer and text are copied into the lambda, because p belongs to the initializer list,
        // which is gone when a click comes; owner as context ends the connection when it is
        // destroyed.
        QLineEdit* edit = p.Edit;
        const QString text = QString::fromLatin1(p.Placeholder);
        QObject::connect(p.Button, &QToolButton::clicked, owner, [edit, text] { AppendToEdit(edit, text); });
    }
}

}  // namespace corvasta
