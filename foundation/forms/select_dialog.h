#pragma once
// A question with an icon, a text and any number of answer buttons in rows
// of three, an optional check box and a cancel button; where a yes/no box
// is not enough (deleting a folder for good or to the trash).
#include "foundation/forms/message_dialogs.h"

#include <QDialog>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QStringList>

#include <memory>

class QPushButton;
namespace Ui {
class TSelectDialog;
}

namespace corvasta {

class TSelectDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSelectDialog(QWidget* parent = nullptr);
    ~TSelectDialog() override;

    // Builds the window for one question (see SelectOptionAt) without
    // showing it.
    void Prepare(const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType, QFont::Weight CaptionWeight,
                 const QStringList& AButtons, const QString& AOption, int ButtonWidth, int PreSelection,
                 const QString& DefaultButton);
    // Prepare, place at APos, run; the result of SelectOptionAt.
    int Execute(QPoint APos, const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                QFont::Weight CaptionWeight, const QStringList& AButtons, const QString& AOption, int ButtonWidth,
                int PreSelection, const QString& DefaultButton);
    // The tag of the pressed button, -1 until one is pressed or for cancel.
    int Selection() const { return selection_; }
    int Result() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ClearButtons();

    std::unique_ptr<Ui::TSelectDialog> ui;
    QList<QPushButton*> buttons_;
    QString title_;
    QString defaultButton_;
    int selection_ = -1;
};

// The index of the answer pressed (0 for the first of AButtons), -1 for
// cancel or a closed window; 256 is added when the option box was ticked.
// PreSelection: its low byte names the button with the focus (0: the first
// answer; negative or past the answers: cancel), bit 8 ticks the option box.
// An empty DefaultButton captions the cancel button "Cancel".
int SelectOptionAt(QPoint APos, const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                   QFont::Weight CaptionWeight, const QStringList& AButtons, const QString& AOption,
                   int ButtonWidth, int PreSelection, const QString& DefaultButton = QString());
int SelectOption(const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType, QFont::Weight CaptionWeight,
                 const QStringList& AButtons, const QString& AOption, int ButtonWidth, int PreSelection,
                 const QString& DefaultButton = QString());

}  // namespace corvasta
