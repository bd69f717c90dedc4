#pragma once
// The editor of the utility program list: add, remove, change and rename
// entries and change their order, on a copy that OK hands back.
//
// Object names: the dialog "AppListDialog"; lbxStringList, gbApplication
// with btnAdd, btnDelete, btnEdit, btnRename; gbOrder with UpBtn, DownBtn;
// OKBtn, CancelBtn, edAppPath; the program choice "dlgSelectApp".
#include "app/app_list.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class AppListDialog;
}

namespace corvasta {

class TAppListDialog : public QDialog {
public:
    explicit TAppListDialog(QWidget* parent = nullptr);
    ~TAppListDialog() override;

    void Prepare(QPoint APos, const QString& ATitle, const QString& AppPath, const TAppList& AList);
    const TAppList& Edited() const { return list_; }
    // True for OK, with AList replaced by the edited copy.
    bool Execute(QPoint APos, const QString& ATitle, const QString& AppPath, TAppList& AList);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowList(int Index);
    int Selected() const;
    QString ChooseApp(const QString& Folder, const QString& File);
    bool AskCaption(const QString& AppPath, QString& Caption);
    void Add();
    void Remove();
    void Change();
    void Rename();
    void Move(int Delta);
    QPoint QueryPos() const;

    std::unique_ptr<Ui::AppListDialog> ui;
    TAppList list_;
    QString progPath_;
};

bool EditAppList(QPoint APos, const QString& ATitle, const QString& AppPath, TAppList& AList);

}  // namespace corvasta
