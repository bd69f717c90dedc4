#pragma once
// One line of text under a description, with an optional history drop-down
// and an optional character table.
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

namespace Ui {
class TInputTextDialog;
}

namespace corvasta {

class TInputTextDialog : public QDialog {
    Q_OBJECT
public:
    explicit TInputTextDialog(QWidget* parent = nullptr);
    // Writes the history back when LoadFromIni named a place for it.
    ~TInputTextDialog() override;

    // The field's list from the history of that section (at most as many
    // entries as the drop-down shows), written back when the dialog goes.
    void LoadFromIni(const QString& AIniName, const QString& AIniSection);
    // The entries of the field's history list, newest first.
    QStringList History() const;
    void SetHistory(const QStringList& Entries, bool Sorted);

    // True on OK; AText then holds the text, which also goes to the top of
    // the history.
    bool Execute(QPoint APos, const QString& Titel, const QString& Desc, bool ShowTable, const QString& AFontName,
                 QString& AText);

protected:
    void changeEvent(QEvent* event) override;

private:
    void CharTable();

    std::unique_ptr<Ui::TInputTextDialog> ui;
    QString iniName_;
    QString iniSection_;
    QString title_;
    QString desc_;
    int defWidth_ = 0;
};

// History: the entries offered in the drop-down (none: a plain field);
// on OK it receives the list with the new text at the top.
bool InputTextHist(QPoint APos, const QString& Titel, const QString& Desc, bool ShowTable, const QString& AFontName,
                   QStringList* History, bool Sorted, QString& AText);
bool InputText(QPoint APos, const QString& Titel, const QString& Desc, bool ShowTable, QString& AText);

}  // namespace corvasta
