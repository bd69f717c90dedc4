#pragma once
// The user removes, edits and reorders the entries of a list (a history, a
// list of recent files); objects carried by the entries travel with them.
#include "foundation/history_list.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TEditHistListDialog;
}

namespace corvasta {

// Frees the object of an entry that was removed (called on OK only).
using TFreeObject = std::function<void(void*)>;

class TEditHistListDialog : public QDialog {
    Q_OBJECT
public:
    explicit TEditHistListDialog(QWidget* parent = nullptr);
    ~TEditHistListDialog() override;

    void Prepare(const QString& Titel, const QString& Desc, const TStringEntries& HList, bool ADelete, bool AEdit,
                 int AIndex);
    // On OK the objects of the removed entries are freed, HList takes the
    // edited list and AIndex the focused line (with AEdit) or the new place
    // of the line selected at first (-1 when it was removed); true. Cancel
    // changes nothing.
    bool Execute(QPoint APos, const QString& Titel, const QString& Desc, TStringEntries& HList, bool ADelete,
                 bool AEdit, int& AIndex, const TFreeObject& FreeObject);

    const TStringEntries& Lines() const { return lines_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void Show(const QList<int>& selected, int current);
    QList<int> SelectedRows() const;
    void Remove();
    void Edit();
    void MoveUp();
    void MoveDown();

    std::unique_ptr<Ui::TEditHistListDialog> ui;
    TStringEntries lines_;
    TStringEntries removed_;
    QString rememberedText_;
    QString title_;
    QString desc_;
};

bool EditHistList(QPoint APos, const QString& Titel, const QString& Desc, TStringEntries& HList, bool ADelete,
                  bool AEdit, int& AIndex, const TFreeObject& FreeObject = {});
// Removing only, nothing selected at first.
bool DeleteFromHistList(QPoint APos, const QString& Titel, const QString& Desc, TStringEntries& HList,
                        const TFreeObject& FreeObject = {});

}  // namespace corvasta
