#pragma once
// One line of text with a description above it; the list dialog adds and
// changes its entries with it.
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class TInputStringDialog;
}

namespace corvasta {

class TInputStringDialog : public QDialog {
    Q_OBJECT
public:
    explicit TInputStringDialog(QWidget* parent = nullptr);
    ~TInputStringDialog() override;

    // True on OK; AText then holds the field's text.
    bool Execute(QPoint APos, const QString& Titel, const QString& Desc, QString& AText);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TInputStringDialog> ui;
    QString title_;
    QString desc_;
    int defWidth_ = 0;
};

bool EditString(QPoint APos, const QString& Titel, const QString& Desc, QString& AText);

}  // namespace corvasta
