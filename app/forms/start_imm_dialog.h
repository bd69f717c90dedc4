#pragma once
// The tray menu's start prompt for one backup task: back up, back up then
// standby, back up then hibernate, or cancel. It opens beside the mouse.
//
// Object names: the dialog "StartImmDialog"; bbBackup, bbStandby,
// bbHibernate, bbCancel.
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class StartImmDialog;
}

namespace corvasta {

class TStartImmDialog : public QDialog {
public:
    explicit TStartImmDialog(QWidget* parent = nullptr);
    ~TStartImmDialog() override;

    void Prepare(QPoint Pos, const QString& TaskName);
    // The choice (TTrayStartChoice); closing the window is Cancel.
    int Execute(QPoint Pos, const QString& TaskName);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowCaption();

    std::unique_ptr<Ui::StartImmDialog> ui;
    QString taskName_;
};

int AskTrayStart(QPoint Pos, const QString& TaskName);

}  // namespace corvasta
