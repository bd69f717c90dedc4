/*
 * Asks one question with an icon, a text, an optional check box and answer buttons built anew for
 * each call, and returns the choice as a number. Prepare fills the widgets and builds the button
 * rows; Execute calls it, places the window, runs it modally and reads the result. The free
 * functions wrap this in a dialog that lives for one call. A pressed button leaves its tag in
 * selection_ before it closes the window, and Result combines that tag with the check box.
 */
#include "foundation/forms/select_dialog.h"

#include "ui_select_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/window_utils.h"
#include "foundation/list_dialog_rules.h"
#include "platform/translation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

namespace corvasta {

TSelectDialog::TSelectDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TSelectDialog>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The caption and the option come translated from the caller.
    MarkRuntimeTexts(ui->stCaption, {QStringLiteral("text")});
    MarkRuntimeTexts(ui->cbOption, {QStringLiteral("text")});
    // An empty question is prepared at once, so that the widgets and selection_ agree with each
    // other before the first real call.
    Prepare(QString(), QString(), mtConfirmation, QFont::Normal, {}, QString(), 0, -1, QString());
}

TSelectDialog::~TSelectDialog() = default;

// takeAt hands each item over to the caller, so rows, items and buttons are deleted here; a layout
// item does not own its widget. The stretch has no widget, and deleting null does nothing.
// buttons_ is emptied as well, because its pointers would dangle.
void TSelectDialog::ClearButtons()
{
    while (QLayoutItem* row = ui->ButtonRows->takeAt(0)) {
        if (QLayout* layout = row->layout()) {
            while (QLayoutItem* item = layout->takeAt(0)) {
                delete item->widget();
                delete item;
            }
        }
        delete row;
    }
    buttons_.clear();
}

void TSelectDialog::Prepare(const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                            QFont::Weight CaptionWeight, const QStringList& AButtons, const QString& AOption,
                            int ButtonWidth, int PreSelection, const QString& DefaultButton)
{
    title_ = ATitle;
    defaultButton_ = DefaultButton;
    // Closing the window without a button sets no tag, so the -1 stored here makes that the same
    // as cancel.
    selection_ = -1;
    if (!ATitle.isEmpty()) setWindowTitle(ATitle);
    MarkRuntimeTexts(this, ATitle.isEmpty() ? QStringList() : QStringList{QStringLiteral("title")});
    const int buttonWidth = ButtonWidth > 0 ? ButtonWidth : 105;
    // Leaves room for three buttons side by side: with the fallback width of 105 that is 70 + 315
    // = 385.
    setMinimumWidth(70 + 3 * buttonWidth);

    QFont font = ui->stCaption->font();
    font.setWeight(CaptionWeight);
    ui->stCaption->setFont(font);
    ui->stCaption->setText(ACaption);

    ui->cbOption->setChecked(PreSelectedOption(PreSelection));
    ui->cbOption->setVisible(!AOption.isEmpty());
    ui->cbOption->setText(AOption);

    const QStyle::StandardPixmap icon = MessageTypeIcon(DlgType);
    ui->imgIcon->setVisible(icon != QStyle::SP_CustomBase);
    if (icon != QStyle::SP_CustomBase) ui->imgIcon->setPixmap(style()->standardIcon(icon).pixmap(32, 32));

    ClearButtons();
    const int answers = static_cast<int>(AButtons.size());
    for (const QList<int>& indexes : AnswerRows(answers)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(5);
        row->addStretch();
        for (int index : indexes) {
            // The index after the last answer stands for cancel: with two answers, 0 and 1 come
            // from AButtons and 2 is the cancel button, which has no text in AButtons.
            const bool cancel = index == answers;
            auto* button = new QPushButton(
                cancel ? (DefaultButton.isEmpty() ? TrDomain("dialogs", "Cancel") : DefaultButton) : AButtons[index],
                this);
            button->setObjectName(cancel ? QStringLiteral("CancelBtn") : QStringLiteral("Answer%1").arg(index));
            if (!cancel || !DefaultButton.isEmpty()) MarkRuntimeTexts(button, {QStringLiteral("text")});
            button->setMinimumWidth(buttonWidth);
            // Buttons in a dialog are auto-default unless told otherwise, and the focused one
            // would then take over as the default button. Only the preselected button is to have
            // that role.
            button->setAutoDefault(false);
            const int tag = cancel ? -1 : index;
            connect(button, &QPushButton::clicked, this, [this, tag] {
                selection_ = tag;
                done(tag >= 0 ? QDialog::Accepted : QDialog::Rejected);
            });
            row->addWidget(button);
            buttons_ << button;
        }
        ui->ButtonRows->addLayout(row);
    }
    const int focus = PreSelectedButton(PreSelection, answers);
    if (focus >= 0 && focus < buttons_.size()) {
        buttons_[focus]->setDefault(true);
        buttons_[focus]->setFocus();
    }
    adjustSize();
}

int TSelectDialog::Result() const
{
    // After exec the window is hidden, and isVisible would be false for the box in any case;
    // isHidden tells whether the box itself was switched off. A box without text thus does not
    // count, even if PreSelection ticked it.
    return SelectResult(selection_, !ui->cbOption->isHidden() && ui->cbOption->isChecked());
}

int TSelectDialog::Execute(QPoint APos, const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                           QFont::Weight CaptionWeight, const QStringList& AButtons, const QString& AOption,
                           int ButtonWidth, int PreSelection, const QString& DefaultButton)
{
    Prepare(ATitle, ACaption, DlgType, CaptionWeight, AButtons, AOption, ButtonWidth, PreSelection, DefaultButton);
    PlaceFormAt(this, APos);
    exec();
    const int result = Result();
    // The buttons go only now, when the result is read and the click handler that closed the
    // window has returned.
    ClearButtons();
    return result;
}

// retranslateUi writes the layout's own texts over the caller's, so caption and option are saved
// before it and put back after it. The cancel button is made in code and unknown to the layout; it
// is found by its object name and translated here, unless the caller gave it a caption.
void TSelectDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        const QString caption = ui->stCaption->text();
        const QString option = ui->cbOption->text();
        ui->retranslateUi(this);
        ui->stCaption->setText(caption);
        ui->cbOption->setText(option);
        if (!title_.isEmpty()) setWindowTitle(title_);
        if (defaultButton_.isEmpty())
            for (QPushButton* button : buttons_)
                if (button->objectName() == QLatin1String("CancelBtn"))
                    button->setText(TrDomain("dialogs", "Cancel"));
    }
    QDialog::changeEvent(event);
}

int SelectOptionAt(QPoint APos, const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                   QFont::Weight CaptionWeight, const QStringList& AButtons, const QString& AOption,
                   int ButtonWidth, int PreSelection, const QString& DefaultButton)
{
    TSelectDialog dialog;
    return dialog.Execute(APos, ATitle, ACaption, DlgType, CaptionWeight, AButtons, AOption, ButtonWidth,
                          PreSelection, DefaultButton);
}

int SelectOption(const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType, QFont::Weight CaptionWeight,
                 const QStringList& AButtons, const QString& AOption, int ButtonWidth, int PreSelection,
                 const QString& DefaultButton)
{
    return SelectOptionAt(CenterPos, ATitle, ACaption, DlgType, CaptionWeight, AButtons, AOption, ButtonWidth,
                          PreSelection, DefaultButton);
}

}  // namespace corvasta
