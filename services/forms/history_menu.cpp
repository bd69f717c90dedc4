/*
 * Gives history boxes a right-click menu and lets the user delete entries from the history behind
 * a box. One TServiceHistoryMenu serves every box passed to Attach and hands the clicked one to
 * the callback given to the constructor. The two free functions do the editing such a callback
 * needs.
 */
#include "services/forms/history_menu.h"

#include "foundation/forms/edit_hist_list_dialog.h"
#include "foundation/forms/history_combo.h"
#include "platform/translation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <utility>

namespace corvasta {

TServiceHistoryMenu::TServiceHistoryMenu(QWidget* owner, std::function<void(QComboBox*)> edit)
    : QObject(owner), owner_(owner), onEdit_(std::move(edit))
{
    menu_ = new QMenu(owner);
    menu_->setObjectName(QStringLiteral("pmHistList"));
    edit_ = menu_->addAction(QString());
    edit_->setObjectName(QStringLiteral("pmiEditList"));
    cancel_ = menu_->addAction(QString());
    cancel_->setObjectName(QStringLiteral("pmiCancel"));
    Retranslate();
}

void TServiceHistoryMenu::Attach(QComboBox* box)
{
    // The text part of an editable box is a widget of its own, so both are hooked. The line edit
    // is null while the box is not editable; make it editable before attaching it.
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(box->lineEdit())}) {
        if (!w) continue;
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, box, w](QPoint pos) {
            if (menu_->exec(w->mapToGlobal(pos)) == edit_) onEdit_(box);
        });
    }
}

void TServiceHistoryMenu::Retranslate()
{
    edit_->setText(Tr("Edit list ..."));
    cancel_->setText(Tr("Cancel"));
}

bool EditHistoryEntries(QComboBox* box, const QString& title, QStringList& entries)
{
    TStringEntries list;
    for (const QString& s : entries) list.append({s, nullptr});
    if (!DeleteFromHistList(box->mapToGlobal(QPoint(0, box->height())), title, Tr("Edit list ..."), list)) return false;
    QStringList after;
    for (const TStringEntry& e : list) after << e.Text;
    // Confirming the list without deleting anything counts as no change.
    if (after == entries) return false;
    entries = after;
    return true;
}

void EditBoxHistory(THistoryCombo* box, const QString& title)
{
    QStringList entries = box->HistoryList().Strings();
    if (!EditHistoryEntries(box, title, entries)) return;
    // Taken before the list is replaced and set again after it, so the text does not depend on
    // what AssignList does to it.
    const QString text = box->currentText();
    box->AssignList(entries);
    box->setCurrentText(text);
}

}  // namespace corvasta
