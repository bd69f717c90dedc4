/*
 * Lets the user edit what one source of a task selects, writing into that source's own settings as
 * the controls change. ShowFileSelection sets the task and index, and the handlers find the source
 * again through Source(), doing nothing when there is none. Filling the controls fires the same
 * signals as a user's edit, so filling_ is raised meanwhile and the handlers stand back. A user's
 * edit is stored, the fields its mode needs are laid out, and SetChanged reports it. From and to
 * days are the exception: they wait in the page until ApplyTimeslot writes the whole period.
 */
#include "task/forms/file_selection_page.h"

#include "ui_file_selection_page.h"

#include "foundation/date_format.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/program_vocabulary.h"
#include "platform/translation.h"
#include "task/file_selection_rules.h"
#include "task/forms/filter_dialog.h"
#include "task/forms/select_files_dialog.h"
#include "task/forms/selection_preview.h"
#include "task/forms/time_slot_dialog.h"
#include "task/source_list.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>

#include <cmath>

namespace corvasta {

namespace {

// The index is shared with the include and exclude arrays of boxes below, so all of them must keep
// this order: attribute 2 is cbHidInclude, cbHidExclude and Hidden.
TAttrMode TAttributes::*const AttrFields[] = {&TAttributes::Archive, &TAttributes::ReadOnly, &TAttributes::Hidden,
                                              &TAttributes::System};

}  // namespace

// The preview function keeps the page pointer, so the set must not be used once that page is gone.
// The constructor passes the page itself and stores the set inside it.
TFileSelectionDialogs DefaultFileSelectionDialogs(QWidget* page)
{
    TFileSelectionDialogs d;
    d.Error = [](QPoint at, const QString& text) { ErrorDialogAt(at, text); };
    d.EditFilter = [](TTextFilter& filter) {
        // The two true values make the dialog offer the regular expression box and the list
        // button.
        return EditTextFilterCentered(Tr("Filter for filenames"), Tr("Backup files"), true, true, filter);
    };
    d.PickFiles = [](const QString& folder, TTextFilter& filter) { return SelectFilesCentered(folder, filter); };
    d.Preview = [page](const TTaskSettings& task, int source) { PreviewSources(page, pkSelection, task, source); };
    return d;
}

// task_ is still null while the controls are set up and connected, so a signal fired here finds no
// source and stores nothing. The closing call of ShowFileSelection leaves the page disabled until
// a task is given.
TFileSelectionPage::TFileSelectionPage(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::FileSelectionPage>())
{
    ui->setupUi(this);
    for (QDateTimeEdit* field : {ui->FromDate, ui->ToDate}) SelectSectionOnClick(field);
    dialogs_ = DefaultFileSelectionDialogs(this);
    QCheckBox* include[] = {ui->cbArcInclude, ui->cbRoInclude, ui->cbHidInclude, ui->cbSysInclude};
    QCheckBox* exclude[] = {ui->cbArcExclude, ui->cbRoExclude, ui->cbHidExclude, ui->cbSysExclude};
    for (int a = 0; a < 4; ++a) {
        // Toggled, not clicked: a screen reader's toggle is no click.
        connect(include[a], &QCheckBox::toggled, this, [this, a] { AttrClicked(a, true); });
        connect(exclude[a], &QCheckBox::toggled, this, [this, a] { AttrClicked(a, false); });
    }
    // A choice acts however it is turned on, a screen reader's toggle too.
    const std::pair<QRadioButton*, TSizeMode> sizeModes[] = {
        {ui->rbSzAll, szAll}, {ui->rbSzSmaller, szSmaller}, {ui->rbSzLarger, szLarger}, {ui->rbSzBetween, szBetween}};
    for (const auto& choice : sizeModes) {
        const TSizeMode mode = choice.second;
        connect(choice.first, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on) SizeModeClicked(mode);
        });
    }
    // The numbers are the bits ReadSizeLimits expects: 1 for the lower limit, 2 for the upper.
    connect(ui->edMin, &QLineEdit::editingFinished, this, [this] { SizeEdited(1); });
    connect(ui->edMax, &QLineEdit::editingFinished, this, [this] { SizeEdited(2); });
    // activated comes from a choice by the user, not from setCurrentIndex, so filling the page
    // does not start it.
    connect(ui->cbTimeSlot, qOverload<int>(&QComboBox::activated), this, [this](int i) { TimeSlotChosen(i); });
    // The button ids are the TTimeRef values, which lets the handler cast the id straight back.
    auto* refs = new QButtonGroup(this);
    refs->addButton(ui->rbModified, trModify);
    refs->addButton(ui->rbCreated, trCreate);
    refs->addButton(ui->rbBoth, trBoth);
    connect(refs, &QButtonGroup::idToggled, this, [this](int ref, bool checked) {
        // A change of choice signals twice, once for the button going off and once for the one
        // going on; only the second carries the new value.
        if (!checked || filling_ || !Source()) return;
        Source()->TmPeriod.TmRef = static_cast<TTimeRef>(ref);
        TimeSlotChanged();
    });
    connect(ui->bbApplyTimeslot, &QPushButton::clicked, this, [this] { ApplyTimeslot(); });
    connect(ui->FromDate, &QDateTimeEdit::dateTimeChanged, this, [this] { FromDateChanged(); });
    connect(ui->ToDate, &QDateTimeEdit::dateTimeChanged, this, [this] { ToDateChanged(); });
    connect(ui->CopyTimeBtn, &QPushButton::clicked, this, [this] { CopyTimeSlot(); });
    connect(ui->CopyBtn, &QPushButton::clicked, this, [this] { CopyFilter(); });
    connect(ui->FilterBtn, &QPushButton::clicked, this, [this] { EditFilter(); });
    connect(ui->btnFilesUpdate, &QPushButton::clicked, this, &TFileSelectionPage::CountRequested);
    connect(ui->PreviewBtn, &QPushButton::clicked, this, [this] {
        if (Source() && dialogs_.Preview) dialogs_.Preview(*task_, index_);
    });
    ShowFileSelection(nullptr, -1);
}

TFileSelectionPage::~TFileSelectionPage() = default;

// Replaces the whole set. A function left empty is allowed: each is tested before its call, so
// that action then shows nothing, and a missing filter dialog counts as Cancel.
void TFileSelectionPage::SetDialogs(TFileSelectionDialogs dialogs)
{
    dialogs_ = std::move(dialogs);
}

void TFileSelectionPage::SetFilesTotal(const QString& text)
{
    ui->lblFilesTotal->setText(text);
}

// Null without a task or with an index outside its list: with 3 sources, 0 to 2 are valid while -1
// and 3 give null. The pointer leads into the task's own list, so it is fetched for each use and
// not kept.
TExtensionList* TFileSelectionPage::Source() const
{
    if (!task_ || index_ < 0 || index_ >= static_cast<int>(task_->Sources.size())) return nullptr;
    return &task_->Sources[static_cast<size_t>(index_)];
}

void TFileSelectionPage::SetChanged()
{
    if (!filling_) emit Changed();
}

// The task is not owned and must stay alive while it is shown; passing null lets go of it. Only
// the display is set here, and Changed is not emitted.
void TFileSelectionPage::ShowFileSelection(TTaskSettings* task, int index)
{
    task_ = task;
    index_ = index;
    const TExtensionList* s = Source();
    setEnabled(s != nullptr);
    if (!s) return;
    // Raised only after the test for a source, so the early return cannot leave it up and mute
    // later edits.
    filling_ = true;
    ui->FilterBtn->setText(s->SubDirMode == sdmFiles ? Tr("Files") : Tr("Settings"));
    ShowFileFilter();
    // Copying takes from the source just before this one, so index 0 has nothing to copy from. The
    // time button follows the filter button, and both are off for a single-files source.
    ui->CopyBtn->setEnabled(index_ > 0 && s->SubDirMode != sdmFiles);
    ui->CopyTimeBtn->setEnabled(ui->CopyBtn->isEnabled());

    const TTimePeriod& p = s->TmPeriod;
    // Only remembered here; UpdateTimeSlotLayout below puts the half that the mode needs into the
    // picker, so these must be set before it runs.
    fromDay_ = PickerDate(p.Dat1);
    dayTime_ = PickerTime(p.DayTime);
    ui->ToDate->setDisplayFormat(PickerDateFormat);
    ui->ToDate->setDate(PickerDate(p.Dat2));
    ui->reDays->setValue(p.Days);
    // A mode beyond tmUpdate shows the first entry; the stored mode stays as it is.
    ui->cbTimeSlot->setCurrentIndex(p.Mode <= tmUpdate ? static_cast<int>(p.Mode) : 0);
    (p.TmRef == trCreate ? ui->rbCreated : p.TmRef == trBoth ? ui->rbBoth : ui->rbModified)->setChecked(true);

    ShowSizeTexts();
    // The mode's number is the index, so the order must follow TSizeMode. A number above szBetween
    // shows the first button without changing the setting.
    QRadioButton* sizeModes[] = {ui->rbSzAll, ui->rbSzSmaller, ui->rbSzLarger, ui->rbSzBetween};
    sizeModes[s->SizeLimits.Mode <= szBetween ? s->SizeLimits.Mode : 0]->setChecked(true);
    UpdateTimeSlotLayout();
    UpdateSizeLayout();

    QCheckBox* include[] = {ui->cbArcInclude, ui->cbRoInclude, ui->cbHidInclude, ui->cbSysInclude};
    QCheckBox* exclude[] = {ui->cbArcExclude, ui->cbRoExclude, ui->cbHidExclude, ui->cbSysExclude};
    for (int a = 0; a < 4; ++a) {
        const TAttrMode m = s->Attributes.*AttrFields[a];
        // At most one box of a pair is ticked; a mode that is neither of these two leaves both
        // off.
        include[a]->setChecked(m == amInclude);
        exclude[a]->setChecked(m == amExclude);
    }
    filling_ = false;
}

void TFileSelectionPage::ShowFileFilter()
{
    const TExtensionList* s = Source();
    if (!s) return;
    // Both tests are needed: a regular expression that is switched off shows no mark.
    ui->lbRegular->setVisible(s->FFilter.Regular() && s->FFilter.Mode() != fmOff);
    ui->edFilterMask->setText(FileFilterText(s->FFilter));
    // The hint shows the masks one a line; a filter that is off has none.
    ui->edFilterMask->setToolTip(s->FFilter.Mode() == fmOff ? QString() : FileFilterHint(s->FFilter));
}

// The texts put in the fields are remembered, so that ReadSizeLimits can tell a text the user
// typed from one only shown.
void TFileSelectionPage::ShowSizeTexts()
{
    const TExtensionList* s = Source();
    if (!s) return;
    shownMin_ = SizeLimitText(s->SizeLimits.MinSize);
    shownMax_ = SizeLimitText(s->SizeLimits.MaxSize);
    ui->edMin->setText(shownMin_);
    ui->edMax->setText(shownMax_);
}

// --- attributes ----------------------------------------------------------------

void TFileSelectionPage::AttrClicked(int attribute, bool include)
{
    TExtensionList* s = Source();
    if (filling_ || !s) return;
    QCheckBox* inc[] = {ui->cbArcInclude, ui->cbRoInclude, ui->cbHidInclude, ui->cbSysInclude};
    QCheckBox* exc[] = {ui->cbArcExclude, ui->cbRoExclude, ui->cbHidExclude, ui->cbSysExclude};
    // "Only" and "Not" of one attribute exclude each other.
    if (include && inc[attribute]->isChecked()) exc[attribute]->setChecked(false);
    // Unticking the partner runs AttrClicked again for that box before this call goes on.
    if (!include && exc[attribute]->isChecked()) inc[attribute]->setChecked(false);
    TAttrMode& rule = s->Attributes.*AttrFields[attribute];
    const TAttrMode now = AttrModeOf(inc[attribute]->isChecked(), exc[attribute]->isChecked());
    // Going from "Not" to "Only", the nested call for the unticked box has already stored the new
    // mode and reported it. This outer call then finds nothing left to do, so Changed comes once
    // and not twice.
    if (now == rule) return;
    rule = now;
    SetChanged();
}

// --- sizes -----------------------------------------------------------------------

int TFileSelectionPage::ReadSizeLimits(int flags)
{
    // flags is a set of bits: 1 reads the lower field, 2 the upper, 3 both. The source is used
    // without a test, so callers must have checked that there is one.
    TExtensionList* s = Source();
    const int result = ApplySizeLimits(flags, {ui->edMin->text(), ui->edMax->text(), shownMin_, shownMax_},
                                       s->SizeLimits);
    if (result == 0) {
        // Written back as size text; the value read stays as it is.
        if (flags & 1 && ui->edMin->text().trimmed() != shownMin_) {
            // The remembered text moves along with the field, so the next read compares with what
            // is now shown.
            shownMin_ = SizeLimitText(s->SizeLimits.MinSize);
            ui->edMin->setText(shownMin_);
        }
        if (flags & 2 && ui->edMax->text().trimmed() != shownMax_) {
            shownMax_ = SizeLimitText(s->SizeLimits.MaxSize);
            ui->edMax->setText(shownMax_);
        }
        return 0;
    }
    // Result 2 points to the upper field; other failures go to the lower one.
    QLineEdit* edit = result == 2 ? ui->edMax : ui->edMin;
    if (dialogs_.Error) dialogs_.Error(TopRightPos(ui->gbSize), Tr("Invalid size value!"));
    // SizeModeClicked reads the limits before it lays out the new mode, so the field at fault may
    // still be hidden and is then not given the focus.
    if (edit->isVisible()) edit->setFocus();
    return result;
}

void TFileSelectionPage::SizeModeClicked(TSizeMode mode)
{
    TExtensionList* s = Source();
    if (filling_ || !s || s->SizeLimits.Mode == mode) return;
    s->SizeLimits.Mode = mode;
    // Only the limits the mode uses are read: smaller needs the upper one (2), larger the lower
    // one (1), between both (3). All needs none (0), so a bad text in a field cannot raise an
    // error box there.
    const int flags = mode == szSmaller ? 2 : mode == szLarger ? 1 : mode == szBetween ? 3 : 0;
    const int result = flags ? ReadSizeLimits(flags) : 0;
    if (mode == szBetween && result != 0) return;
    UpdateSizeLayout();
    SetChanged();
}

void TFileSelectionPage::SizeEdited(int flag)
{
    TExtensionList* s = Source();
    if (filling_ || !s) return;
    // editingFinished also comes when the field is merely left, so the limits are compared with a
    // copy from before and Changed is sent only for a real difference.
    const TSizeLimits before = s->SizeLimits;
    if (ReadSizeLimits(flag) == 0 && !(before == s->SizeLimits)) SetChanged();
}

void TFileSelectionPage::UpdateSizeLayout()
{
    const TExtensionList* s = Source();
    if (!s) return;
    const TSizeLayout l = SizeLayoutOf(s->SizeLimits.Mode);
    // Adding a widget that is already in the grid moves it to the new cell. A row below 1 is
    // raised to 1, so a layout that gives 0 for an unused field still puts it in row 1.
    ui->laySize->addWidget(ui->edMin, std::max(l.MinRow, 1), 1);
    ui->laySize->addWidget(ui->edMax, std::max(l.MaxRow, 1), 1);
    ui->laySize->addWidget(ui->lbAnd, 2, 1);
    ui->edMin->setVisible(l.Min);
    ui->edMax->setVisible(l.Max);
    ui->lbAnd->setVisible(l.And);
}

// --- time slot -------------------------------------------------------------------

void TFileSelectionPage::TimeSlotChosen(int index)
{
    // Choosing the current mode again does nothing. A new mode is stored and then takes the dates,
    // time and days as the page holds them at that moment.
    TExtensionList* s = Source();
    if (filling_ || !s) return;
    const TTimeMode mode = TimeSlotMode(index);
    if (mode == s->TmPeriod.Mode) return;
    s->TmPeriod.Mode = mode;
    ApplyTimeslot();
}

// Writes the whole period, whichever fields the mode shows. The from day and the time come from
// fromDay_ and dayTime_ and not from the picker: while it shows 09:30, the day is only in
// fromDay_.
void TFileSelectionPage::ApplyTimeslot()
{
    TExtensionList* s = Source();
    if (filling_ || !s) return;
    TTimePeriod& p = s->TmPeriod;
    p.TmRef = ui->rbCreated->isChecked() ? trCreate : ui->rbBoth->isChecked() ? trBoth : trModify;
    p.Dat1 = PickerDateValue(fromDay_);
    p.Dat2 = PickerDateValue(ui->ToDate->date());
    p.DayTime = DayTimeOf(dayTime_.hour(), dayTime_.minute());
    p.Days = ui->reDays->value();
    TimeSlotChanged();
}

void TFileSelectionPage::TimeSlotChanged()
{
    UpdateTimeSlotLayout();
    SetChanged();
}

void TFileSelectionPage::UpdateTimeSlotLayout()
{
    const TExtensionList* s = Source();
    if (!s) return;
    const TTimeMode mode = s->TmPeriod.Mode;
    const TTimeSlotLayout l = TimeSlotLayoutOf(mode);
    // Saved and put back, not simply cleared: ShowFileSelection calls this in the middle of its
    // filling, and clearing the flag would let the attribute boxes it sets next be taken for
    // edits.
    const bool wasFilling = filling_;
    filling_ = true;
    // Changing the picker fires dateTimeChanged; without filling_ the handler would take the value
    // just shown for a new day or time.
    if (l.FromTime) {
        ui->FromDate->setDisplayFormat(PickerTimeFormat);
        ui->FromDate->setTime(dayTime_);
    } else {
        ShowPickerDate(ui->FromDate, PickerDateFormat, fromDay_);
    }
    filling_ = wasFilling;
    ui->rgTimeSelect->setVisible(l.Reference);
    ui->FromDate->setVisible(l.FromDate);
    ui->ToDate->setVisible(l.ToDate);
    ui->lbFrom->setVisible(l.FromTo);
    ui->lbTo->setVisible(l.FromTo);
    ui->reDays->setVisible(l.Days);
    ui->lbDays->setVisible(l.Days);
    ui->bbApplyTimeslot->setVisible(l.Apply);
    ui->lbSince->setVisible(l.Since);
    // task_ can be used without a test, since Source() has returned a source of it.
    if (l.Since) ui->lbSince->setText(DateTimeToStr(task_->LastBackup));
}

void TFileSelectionPage::FromDateChanged()
{
    TExtensionList* s = Source();
    if (filling_ || !s) return;
    if (TimeSlotLayoutOf(s->TmPeriod.Mode).FromTime) {
        // "Today from" takes its time at once.
        dayTime_ = ui->FromDate->time();
        s->TmPeriod.DayTime = DayTimeOf(dayTime_.hour(), dayTime_.minute());
        SetChanged();
        return;
    }
    // The day is only kept in the page here; ApplyTimeslot writes it into the task.
    fromDay_ = ui->FromDate->date();
    // Keeps the range in order: a start of 10 May with an end of 5 May moves the end to 10 May.
    // ToDateChanged then runs, finds the end no earlier than the start and stops.
    if (fromDay_ > ui->ToDate->date()) ui->ToDate->setDate(fromDay_);
}

// The counterpart of FromDateChanged: an end moved before the start pulls the start back to the
// same day. If the picker is showing a time, only fromDay_ moves and the picker is left alone.
void TFileSelectionPage::ToDateChanged()
{
    TExtensionList* s = Source();
    if (filling_ || !s || ui->ToDate->date() >= fromDay_) return;
    fromDay_ = ui->ToDate->date();
    if (!TimeSlotLayoutOf(s->TmPeriod.Mode).FromTime) {
        // The flag is known to be down here, as the test at the top returns otherwise, so it can
        // be cleared afterwards without saving it.
        filling_ = true;
        ui->FromDate->setDate(fromDay_);
        filling_ = false;
    }
}

void TFileSelectionPage::CopyTimeSlot()
{
    TExtensionList* s = Source();
    if (!s || index_ < 1) return;
    s->TmPeriod = task_->Sources[static_cast<size_t>(index_ - 1)].TmPeriod;
    // Fills the page again to show the copied period. This ends with filling_ down, which is why
    // SetChanged must come after it to be heard.
    ShowFileSelection(task_, index_);
    SetChanged();
}

// --- name filter -----------------------------------------------------------------

void TFileSelectionPage::CopyFilter()
{
    // Only the name filter is shown again, so days entered but not yet applied stay on the page.
    TExtensionList* s = Source();
    if (!s || index_ < 1) return;
    s->FFilter.Assign(task_->Sources[static_cast<size_t>(index_ - 1)].FFilter);
    ShowFileFilter();
    SetChanged();
}

void TFileSelectionPage::EditFilter()
{
    TExtensionList* s = Source();
    if (!s) return;
    // The dialog works on a copy, so Cancel leaves the source's filter untouched; only OK assigns
    // the result.
    TTextFilter filter = s->FFilter;
    const bool ok = s->SubDirMode == sdmFiles ? dialogs_.PickFiles && dialogs_.PickFiles(s->SPath, filter)
                                              : dialogs_.EditFilter && dialogs_.EditFilter(filter);
    if (!ok) return;
    s->FFilter.Assign(filter);
    ShowFileFilter();
    SetChanged();
}

void TFileSelectionPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's own texts come first; filling the page again then sets those that depend on
        // the source, such as the caption of FilterBtn, in the new language.
        ui->retranslateUi(this);
        ShowFileSelection(task_, index_);
    }
    QWidget::changeEvent(event);
}

}  // namespace corvasta
