#pragma once
// A small editor for a few lines of text (a task's note). The lines are
// handed over as comma text: one item per line, an item holding a comma,
// blank or quote in double quotes.
//
// Object names: the dialog "MemoDialog"; Descriptor, Memo, OKBtn, CancelBtn.
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class MemoDialog;
}

namespace corvasta {

class TMemoDialog : public QDialog {
public:
    explicit TMemoDialog(QWidget* parent = nullptr);
    ~TMemoDialog() override;

    void Prepare(QPoint APos, const QString& Titel, const QString& Desc, const QString& AText, bool UseCommaText);
    // The memo's lines as comma text (or plain text).
    QString Text(bool UseCommaText) const;
    // True for OK with AText set; otherwise AText stays.
    bool Execute(QPoint APos, const QString& Titel, const QString& Desc, QString& AText, bool UseCommaText = true);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::MemoDialog> ui;
};

bool EditMemo(QPoint APos, const QString& Titel, const QString& Desc, QString& AText);

}  // namespace corvasta
