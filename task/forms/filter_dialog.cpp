/*
 * Runs a modal dialog that edits one TTextFilter: its mode, its text with a history, and whether
 * it is a regular expression. Execute points filter_ at the caller's filter and fills the controls
 * with showing_ raised, so that their handlers do not rewrite the text being shown. While the
 * dialog is open, ApplyMode and the other handlers keep controls and text in step, and TryAccept
 * stores the choice and closes only if it is accepted. EditTextFilter makes a new dialog for each
 * call and takes the history's place from SetFilterDialogIni, which must therefore be called first
 * if a history is to be kept.
 */
#include "task/forms/filter_dialog.h"

#include "ui_filter_dialog.h"

#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/select_from_list_dialog.h"
#include "foundation/forms/window_utils.h"
#include "foundation/program_vocabulary.h"
#include "platform/translation.h"
#include "task/filter_dialog_rules.h"

#include <QButtonGroup>
#include <QScopedValueRollback>

namespace corvasta {

namespace {

struct THistoryPlace {
    QString IniName;
    QString Section;
};

// Created on first use, with both strings empty; LoadFromIni returns at once for such a place.
THistoryPlace& HistoryPlace()
{
    static THistoryPlace place;
    return place;
}

}  // namespace

// Counts for dialogs created afterwards by EditTextFilter, which reads the place on each call; one
// already open keeps the history it has.
void SetFilterDialogIni(const QString& IniName, const QString& IniSection)
{
    HistoryPlace() = {IniName, IniSection};
}

TFilterDialog::TFilterDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::FilterDialog>())
{
    ui->setupUi(this);
    // The ids are the TFilterMode values, so ChosenMode can cast the checked id back. The dialog
    // is the group's parent and frees it.
    modes_ = new QButtonGroup(this);
    modes_->addButton(ui->NoMaskBtn, fmOff);
    modes_->addButton(ui->IncMaskBtn, fmInclude);
    modes_->addButton(ui->ExcMaskBtn, fmExclude);
    // The history changes only when a filter is opened or taken, not when
    // the field is left.
    ui->cbFilter->SetMaxItems(FilterHistoryCount);
    ui->cbFilter->SetAutoUpdate(false);
    ui->cbFilter->SetEraseSection(true);

    connect(ui->OK, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(ui->Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Toggled, not clicked: a screen reader's toggle is no click.
    connect(modes_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked && !showing_) ApplyMode();
    });
    connect(ui->RegExpCB, &QCheckBox::toggled, this, [this] {
        if (!showing_) RegularClicked();
    });
    for (QRadioButton* evaluation : {ui->rbOr, ui->rbAnd}) {
        connect(evaluation, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !showing_) EvaluationClicked();
        });
        // Clicking the evaluation already chosen puts a text typed
        // otherwise back in its form.
        connect(evaluation, &QRadioButton::clicked, this, [this] { EvaluationClicked(); });
    }
    connect(ui->cbFilter, qOverload<int>(&QComboBox::activated), this, [this](int index) { HistoryChosen(index); });
    connect(ui->btnEditMask, &QPushButton::clicked, this, [this] { EditList(); });
    ApplyMode();
}

TFilterDialog::~TFilterDialog() = default;

void TFilterDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi puts the form's own title and captions back, so the caller's are set again
        // after it. An empty description leaves the form's caption in place.
        RestoreCallerTexts(this, title_, nullptr, QString());
        if (!desc_.isEmpty()) ui->gbFilter->setTitle(desc_);
    }
    QDialog::changeEvent(event);
}

void TFilterDialog::LoadFromIni(const QString& IniName, const QString& IniSection)
{
    if (IniName.isEmpty() || IniSection.isEmpty()) return;
    ui->cbFilter->LoadFromIni(IniName, IniSection);
}

TFilterMode TFilterDialog::ChosenMode() const
{
    return static_cast<TFilterMode>(modes_->checkedId());
}

void TFilterDialog::ApplyMode()
{
    const TFilterMode mode = ChosenMode();
    const TFilterControls c = FilterControlsFor(mode, ui->RegExpCB->isChecked());
    ui->RegExpCB->setEnabled(c.RegularEnabled);
    if (!c.RegularEnabled) {
        // Unticking the box would otherwise run RegularClicked, which rewrites the text in the
        // field.
        const QScopedValueRollback showing(showing_, true);
        ui->RegExpCB->setChecked(false);
    }
    ui->btnEditMask->setEnabled(c.EditListEnabled);
    ui->rgEval->setVisible(c.EvaluationShown);
    ui->cbFilter->setEnabled(c.FieldEnabled);
    if (!c.FieldEnabled) ui->cbFilter->setEditText(QStringLiteral("*"));
    // The constructor and Execute call this before the dialog is on screen; the focus moves only
    // when the user changes the mode in the open dialog.
    if (isVisible() && c.FieldEnabled) ui->cbFilter->setFocus();
}

// Updates the controls that depend on this box and passes the text through SwapMatchAll for the
// new state. Whether the box itself is enabled depends on the mode and is left to ApplyMode.
void TFilterDialog::RegularClicked()
{
    const bool regular = ui->RegExpCB->isChecked();
    const TFilterControls c = FilterControlsFor(ChosenMode(), regular);
    ui->btnEditMask->setEnabled(c.EditListEnabled);
    ui->rgEval->setVisible(c.EvaluationShown);
    ui->cbFilter->setEditText(SwapMatchAll(ui->cbFilter->currentText(), regular));
}

void TFilterDialog::EvaluationClicked()
{
    ui->cbFilter->setEditText(WithAndMode(ui->cbFilter->currentText(), ui->rbAnd->isChecked()));
}

void TFilterDialog::HistoryChosen(int index)
{
    if (index < 0) return;
    // The chosen entry decides the button here, not the other way round: without showing_ the
    // toggle would run EvaluationClicked and rewrite the entry just picked.
    const QScopedValueRollback showing(showing_, true);
    (IsAndList(ui->cbFilter->itemText(index)) ? ui->rbAnd : ui->rbOr)->setChecked(true);
}

void TFilterDialog::EditList()
{
    // The text is split into lines for the list dialog and joined again by the evaluation chosen
    // now. Cancel returns before the field is touched.
    QStringList lines = SplitFilterList(ui->cbFilter->currentText());
    QString chosen;
    const QString title = Tr("Filter expressions:");
    if (!SelectFromList(TopRightPos(this), title, windowTitle() + QLatin1Char(':'), QString(),
                        soEdit | soOrder | soDelAll | soNoConfirm, 1, TTextChange::tcNone, ui->cbFilter->currentText(),
                        lines, chosen))
        return;
    ui->cbFilter->setEditText(JoinFilterList(lines, ui->rbAnd->isChecked()));
}

void TFilterDialog::TryAccept()
{
    TFilterChoice choice;
    choice.Mode = ChosenMode();
    // isVisibleTo asks whether the box itself was hidden. Execute ticks it from the filter even
    // when the caller does not offer it, and a hidden tick must not count as a choice.
    choice.Regular = ui->RegExpCB->isVisibleTo(this) && ui->RegExpCB->isChecked();
    choice.Text = ui->cbFilter->currentText();
    TFilterFault fault;
    // A refused text shows its fault and returns without accept(), so the dialog stays open with
    // the focus in the field.
    if (!StoreFilterChoice(choice, *filter_, fault)) {
        ErrorDialog(FilterFaultText(choice.Regular, fault), dmDesktop);
        ui->cbFilter->setFocus();
        return;
    }
    // The history gets the text as the filter now holds it, not as it was typed; a filter switched
    // off adds nothing.
    if (choice.Mode != fmOff) ui->cbFilter->AddItem(filter_->Filter());
    accept();
}

bool TFilterDialog::Execute(QPoint APos, const QString& Titel, const QString& Desc, bool ShowRegular,
                            bool ShowListBtn, TTextFilter& AFilter)
{
    // The caller's filter must live until Execute returns. After exec() the pointer goes back to
    // ownFilter_, so none to the caller's object is left behind.
    filter_ = &AFilter;
    title_ = Titel;
    desc_ = Desc;
    RestoreCallerTexts(this, title_, nullptr, QString());
    if (!desc_.isEmpty()) ui->gbFilter->setTitle(desc_);
    ui->RegExpCB->setVisible(ShowRegular);
    ui->btnEditMask->setVisible(ShowListBtn);
    const QString text = AFilter.Filter();
    {
        // Several controls are set one after another, and their handlers would act on a
        // half-filled dialog. They stay quiet until the block ends, and the single ApplyMode after
        // it sees the final state.
        const QScopedValueRollback showing(showing_, true);
        (IsAndList(text) ? ui->rbAnd : ui->rbOr)->setChecked(true);
        ui->cbFilter->AddItem(text);
        ui->cbFilter->setEditText(text);
        ui->RegExpCB->setChecked(AFilter.Regular());
        // A mode with no button of its own becomes fmOff, since button() returns null for an
        // unknown id.
        const TFilterMode mode =
            AFilter.Mode() == fmInclude || AFilter.Mode() == fmExclude ? AFilter.Mode() : fmOff;
        modes_->button(mode)->setChecked(true);
    }
    ApplyMode();
    SetShowHints(this, ProgramSettings.ViewSettings.ShowToolTips);
    // The size is settled after controls were shown or hidden and before placing, so the position
    // is worked out for the final size.
    adjustSize();
    PlaceFormAt(this, APos);
    const bool ok = exec() == QDialog::Accepted;
    filter_ = &ownFilter_;
    return ok;
}

bool EditTextFilter(QPoint APos, const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                    TTextFilter& AFilter)
{
    TFilterDialog dialog;
    dialog.LoadFromIni(HistoryPlace().IniName, HistoryPlace().Section);
    return dialog.Execute(APos, Titel, Desc, ShowRegular, ShowListBtn, AFilter);
}

bool EditTextFilterCentered(const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                            TTextFilter& AFilter)
{
    return EditTextFilter(CenterPos, Titel, Desc, ShowRegular, ShowListBtn, AFilter);
}

}  // namespace corvasta
