#pragma once
// One line of text under a description, at a screen point (a drive
// identifier, the name of a new filter).
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class TTextEingabe;
}

namespace corvasta {

class TTextEingabe : public QDialog {
    Q_OBJECT
public:
    explicit TTextEingabe(QWidget* parent = nullptr);
    ~TTextEingabe() override;

    bool Execute(QPoint APos, const QString& Title, const QString& Desc, QString& AText);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TTextEingabe> ui;
    QString title_;
    QString desc_;
};

// True when closed with OK; AText then holds the field's text.
bool EnterText(QPoint APos, const QString& Title, const QString& Desc, QString& AText);

}  // namespace corvasta
