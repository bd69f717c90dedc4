#pragma once
// A sorted check list of a list's entries with "Select all" and "Select
// none"; the ticks are stored in bit 0 of each entry's data value, the
// other bits belong to the caller (the task editor keeps a folder index
// there).
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class TSelectListItemsDialog;
}

namespace corvasta {

struct TDataEntry {
    QString Text;
    int Data = 0;
    friend bool operator==(const TDataEntry&, const TDataEntry&) = default;
};

class TSelectListItemsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSelectListItemsDialog(QWidget* parent = nullptr);
    ~TSelectListItemsDialog() override;

    void Prepare(const QString& ATitle, const QString& ADesc, const QString& AName, const QList<TDataEntry>& SList);
    // On OK bit 0 of every entry's data follows its tick (true); otherwise
    // SList stays as it was (false).
    bool Execute(QPoint APos, const QString& ATitle, const QString& ADesc, const QString& AName,
                 QList<TDataEntry>& SList);

protected:
    void changeEvent(QEvent* event) override;

private:
    void TickAll(bool ticked);

    std::unique_ptr<Ui::TSelectListItemsDialog> ui;
    QString title_;
    QString name_;
};

bool SelectItems(QPoint APos, const QString& ATitle, const QString& ADesc, const QString& AName,
                 QList<TDataEntry>& SList);

}  // namespace corvasta
