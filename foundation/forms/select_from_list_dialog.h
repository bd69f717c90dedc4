#pragma once
// A list of texts to edit in place (add, change, remove, reset to a default
// list, reorder) and/or to pick one or several entries from.
#include "foundation/forms/message_dialogs.h"
#include "foundation/string_utils.h"

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace Ui {
class TSelectFromListDialog;
}

namespace corvasta {

enum TSelectOption : uint8_t {
    soPrompt = 1,     // show "Prompt", which closes with mrYes
    soEdit = 2,       // the list can be edited and is copied back
    soOrder = 4,      // show the move buttons
    soMulti = 8,      // several entries can be selected
    soDelAll = 16,    // show "Remove all"
    soNoConfirm = 32  // no questions before removing or resetting
};
using TSelectOptions = unsigned;

// An entered text is accepted when this returns true.
using TCheckEntry = std::function<bool(const QString& AText)>;

class TSelectFromListDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSelectFromListDialog(QWidget* parent = nullptr);
    ~TSelectFromListDialog() override;

    // Sets the window up for one call without showing it.
    void Prepare(const QString& Titel, const QString& Desc, const QString& Hint, TSelectOptions Options, int ACols,
                 const QString& Default, const QStringList& SList, const QString& AText, bool ShowCancel,
                 TCheckEntry CheckEntry);
    // The modal result: mrOk, mrCancel or mrYes (for "Prompt"). Unless
    // cancelled: the entries converted by Convert, SList replaced by them
    // when the list was editable, AText the selected entry (with soMulti the
    // selected entries in list order joined by "|"; empty for none).
    int Execute(QPoint APos, const QString& Titel, const QString& Desc, const QString& Hint, TSelectOptions Options,
                int ACols, TTextChange Convert, const QString& Default, QStringList& SList, QString& AText,
                bool ShowCancel, TCheckEntry CheckEntry);

    QStringList Entries() const;
    QString SelectedText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Insert();
    void Edit();
    void EditAt(int row, QPoint pos, const QString& title, bool check);
    void Delete();
    void DeleteAll();
    void Default();
    void Move(int step);
    void DoubleClicked();
    bool Accepts(const QString& text) const;
    bool Confirm(const QString& message, QWidget* at) const;

    std::unique_ptr<Ui::TSelectFromListDialog> ui;
    QString title_;
    QString desc_;
    QString hint_;
    QString defaultText_;
    TCheckEntry checkEntry_;
    bool edit_ = false;
    bool multi_ = false;
    bool noConfirm_ = false;
};

// True unless the dialog was cancelled.
bool SelectFromList(QPoint APos, const QString& Titel, const QString& Desc, const QString& Hint,
                    TSelectOptions Options, int ACols, TTextChange Convert, const QString& Default,
                    QStringList& SList, QString& AText);

}  // namespace corvasta
