// The progress window's layout, built in code: its fields, the subsequent
// actions in five columns or three, the buttons, and the texts the window
// itself gives them.
#include "run/forms/progress_window.h"

#include "run/forms/run_dialogs.h"
#include "run/log_service.h"

#include "foundation/display_texts.h"
#include "foundation/forms/hide_once_managed.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace corvasta {

namespace {

// The subsequent actions, in the order of their codes.
constexpr std::array<const char*, 5> ActionItems = {N_("None"), N_("Shutdown"), N_("Logoff"), N_("Standby"),
                                                    N_("Hibernate")};

constexpr int IconSize = 16;

// The parent owns the label. Plain text is forced because paths and names may hold characters such
// as "<" or "&lt;" that Qt could otherwise take for markup.
QLabel* NewLabel(QWidget* parent, const char* name, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

}  // namespace

// Builds the window from top to bottom; the widgets belong to their Qt parents, so the member
// pointers must not be deleted by hand. The order matters where helpers are called: LayoutActions
// needs the grid and all five radio buttons, and NamePauseBtn needs PauseBtn_. Retranslate relies
// on every widget made here.
void TZeigFortschritt::BuildLayout()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    pnProgress_ = new QWidget(this);
    pnProgress_->setObjectName(QStringLiteral("pnProgress"));
    auto* p = new QVBoxLayout(pnProgress_);
    p->setContentsMargins(10, 10, 10, 5);
    p->setSpacing(3);

    laDesc_ = NewLabel(pnProgress_, "laDesc", true);
    laDesc_->setText(Tr("Dest.:"));
    ZielLabel_ = NewLabel(pnProgress_, "ZielLabel");
    // Ignored takes the text's width out of the layout's reckoning, so a long path can't force the
    // window wider. The stretch of 1 below gives the label whatever room the row has left.
    // HinweisLabel_ and the two status labels do the same.
    ZielLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* destRow = new QHBoxLayout;
    destRow->setSpacing(10);
    destRow->addWidget(laDesc_);
    destRow->addWidget(ZielLabel_, 1);
    p->addLayout(destRow);

    FileLabel_ = NewLabel(pnProgress_, "FileLabel", true);
    FileLabel_->setText(Tr("File"));
    ActionLabel_ = NewLabel(pnProgress_, "ActionLabel", true);
    SpeedLabel_ = NewLabel(pnProgress_, "SpeedLabel");
    SpeedLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* itemRow = new QHBoxLayout;
    itemRow->setSpacing(0);
    itemRow->addWidget(FileLabel_);
    itemRow->addWidget(ActionLabel_);
    itemRow->addStretch(1);
    itemRow->addWidget(SpeedLabel_);
    p->addLayout(itemRow);

    HinweisLabel_ = NewLabel(pnProgress_, "HinweisLabel");
    HinweisLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FilePercentLabel_ = NewLabel(pnProgress_, "FilePercentLabel");
    FilePercentLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(10);
    pathRow->addWidget(HinweisLabel_, 1);
    pathRow->addWidget(FilePercentLabel_);
    p->addLayout(pathRow);

    EinzelBalken_ = new TNewProgressBar(pnProgress_);
    EinzelBalken_->setObjectName(QStringLiteral("EinzelBalken"));
    p->addWidget(EinzelBalken_);
    p->addSpacing(5);

    TotalLabel_ = NewLabel(pnProgress_, "TotalLabel", true);
    StatusLabel1_ = NewLabel(pnProgress_, "StatusLabel1");
    StatusLabel1_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusLabel2_ = NewLabel(pnProgress_, "StatusLabel2");
    StatusLabel2_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    TotalPercentLabel_ = NewLabel(pnProgress_, "TotalPercentLabel");
    TotalPercentLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* status = new QGridLayout;
    status->setHorizontalSpacing(10);
    status->setVerticalSpacing(3);
    status->addWidget(TotalLabel_, 0, 0);
    status->addWidget(StatusLabel1_, 0, 1);
    status->addWidget(TotalPercentLabel_, 0, 2);
    // Spans columns 1 and 2, so the second status line also uses the room beneath the percentage.
    status->addWidget(StatusLabel2_, 1, 1, 1, 2);
    status->setColumnStretch(1, 1);
    p->addLayout(status);

    GesamtBalken_ = new TNewProgressBar(pnProgress_);
    GesamtBalken_->setObjectName(QStringLiteral("GesamtBalken"));
    p->addWidget(GesamtBalken_);
    root->addWidget(pnProgress_);
    // Both widgets of the list start hidden and take no height until there are rows to show.
    root->addLayout(BuildFailureList());

    rgAction_ = new QGroupBox(Tr("Subsequent action"), this);
    rgAction_->setObjectName(QStringLiteral("rgAction"));
    // With the width ignored, the window can become narrower than five columns need, which is the
    // case LayoutActions answers with three.
    rgAction_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rgActionGrid_ = new QGridLayout(rgAction_);
    rgActionItems_ = new QButtonGroup(rgAction_);
    for (int i = 0; i < static_cast<int>(ActionItems.size()); ++i) {
        auto* r = new QRadioButton(Tr(ActionItems[static_cast<size_t>(i)]), rgAction_);
        r->setObjectName(QStringLiteral("rgAction%1").arg(i));
        // The button's id is its index in ActionItems; LayoutActions and Retranslate find the
        // buttons by it, so the ids must stay 0 to 4 in that order.
        rgActionItems_->addButton(r, i);
    }
    // One choice is set from the start; the group is exclusive by default, so from then on exactly
    // one is checked.
    rgActionItems_->button(0)->setChecked(true);
    auto* actionRow = new QHBoxLayout;
    actionRow->setContentsMargins(10, 0, 10, 0);
    actionRow->addWidget(rgAction_);
    root->addLayout(actionRow);
    // The group box isn't visible yet, so this first pass lays out five columns whatever the
    // width.
    LayoutActions();

    pnButton_ = new QWidget(this);
    pnButton_->setObjectName(QStringLiteral("pnButton"));
    auto* b = new QGridLayout(pnButton_);
    b->setContentsMargins(10, 5, 10, 8);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    VersionLabel_ = NewLabel(pnButton_, "VersionLabel");
    UserLabel_ = NewLabel(pnButton_, "UserLabel");
    for (QLabel* l : {VersionLabel_, UserLabel_}) {
        QFont f = l->font();
        // Scales the font relative to its own size: 10 points become 8.5.
        f.setPointSizeF(f.pointSizeF() * 0.85);
        l->setFont(f);
        labels->addWidget(l);
    }
    b->addLayout(labels, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);

    Button_ = new QPushButton(Tr("Cancel"), pnButton_);
    Button_->setObjectName(QStringLiteral("Button"));
    // Keeps Qt from making this a dialog's default button merely because it has the focus or comes
    // first, so a stray Enter doesn't cancel the run that way.
    Button_->setAutoDefault(false);
    Button_->setMinimumWidth(100);
    connect(Button_, &QPushButton::clicked, this, &TZeigFortschritt::ButtonClick);
    b->addWidget(Button_, 0, 1, Qt::AlignCenter);

    auto* right = new QHBoxLayout;
    right->setSpacing(5);
    cbRepeat_ = new QCheckBox(Tr("Repeat"), pnButton_);
    cbRepeat_->setObjectName(QStringLiteral("cbRepeat"));
    ViewLog_ = new QPushButton(Tr("Log"), pnButton_);
    ViewLog_->setObjectName(QStringLiteral("ViewLog"));
    ViewLog_->setAutoDefault(false);
    connect(ViewLog_, &QPushButton::clicked, this, [this] {
        // Set before SetCloseWin, so the request for the log is already in place when closing
        // begins.
        ShowLog = true;
        SetCloseWin();
    });
    MinimizeBtn_ = new QToolButton(pnButton_);
    MinimizeBtn_->setObjectName(QStringLiteral("MinimizeBtn"));
    MinimizeBtn_->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton, nullptr, this));
    MinimizeBtn_->setIconSize(QSize(IconSize, IconSize));
    MinimizeBtn_->setToolTip(Tr("Minimize"));
    MinimizeBtn_->setAccessibleName(MinimizeBtn_->toolTip());
    MinimizeBtn_->setAutoRaise(true);
    connect(MinimizeBtn_, &QToolButton::clicked, this, &TZeigFortschritt::MinimizeClick);
    PauseBtn_ = new QToolButton(pnButton_);
    PauseBtn_->setObjectName(QStringLiteral("PauseBtn"));
    PauseBtn_->setIconSize(QSize(IconSize, IconSize));
    NamePauseBtn();
    PauseBtn_->setAutoRaise(true);
    connect(PauseBtn_, &QToolButton::clicked, this, &TZeigFortschritt::PauseClick);
    right->addStretch(1);
    right->addWidget(cbRepeat_);
    right->addWidget(ViewLog_);
    right->addWidget(MinimizeBtn_);
    right->addWidget(PauseBtn_);
    b->addLayout(right, 0, 2);
    // Equal sides keep Button in the middle.
    b->setColumnStretch(0, 1);
    b->setColumnStretch(2, 1);
    root->addWidget(pnButton_);
}

// The name tells what the next click does, not the present state: "Continue" while paused. It must
// be called again whenever Paused changes, or tip and accessible name go stale.
void TZeigFortschritt::NamePauseBtn()
{
    const QString name = Paused ? Tr("Continue") : Tr("Pause");
    PauseBtn_->setToolTip(name);
    PauseBtn_->setAccessibleName(name);
}

// Places button i at row i / columns, column i % columns. With three columns, button 4 lands in
// row 1, column 1; with five, all stay in row 0.
void TZeigFortschritt::LayoutActions()
{
    // A width counts only once the box is visible and ActWidth has been set; before that the box
    // has no settled width to compare.
    const bool narrow = rgAction_->isVisible() && ActWidth > 0 && rgAction_->width() < ActWidth;
    const int columns = narrow ? 3 : 5;
    // The count check lets the first call through: the grid is still empty then, even if
    // ActionColumns3 already equals narrow. Later calls do work only when the column count
    // changes.
    if (rgActionGrid_->count() > 0 && narrow == ActionColumns3) return;
    ActionColumns3 = narrow;
    for (int i = 0; i < 5; ++i) {
        QAbstractButton* r = rgActionItems_->button(i);
        // Takes the button out of its old cell before it gets a new one. It remains a child of
        // rgAction_ and keeps its checked state.
        rgActionGrid_->removeWidget(r);
        rgActionGrid_->addWidget(r, i / columns, i % columns);
    }
}

int TZeigFortschritt::NeededHeight() const
{
    // Brings the layout up to date first, so widgets just shown or hidden are counted in the
    // height.
    layout()->activate();
    return layout()->sizeHint().height();
}

// Changes the height alone and keeps the width the person chose; an equal height causes no resize.
void TZeigFortschritt::FitHeight()
{
    const int h = NeededHeight();
    if (h != height()) resize(width(), h);
}

// The window's own texts in the language now chosen; what a run or its
// caller put there stays until they change it.
void TZeigFortschritt::Retranslate()
{
    if (!descFromCaller_) laDesc_->setText(Tr("Dest.:"));
    rgAction_->setTitle(Tr("Subsequent action"));
    for (int i = 0; i < static_cast<int>(ActionItems.size()); ++i)
        rgActionItems_->button(i)->setText(Tr(ActionItems[static_cast<size_t>(i)]));
    cbRepeat_->setText(Tr("Repeat"));
    ViewLog_->setText(Tr("Log"));
    laErrors_->setText(Tr("Summary of errors:"));
    // Copied from the label, so it has to follow the label's new text.
    ErrorList_->setAccessibleName(laErrors_->text());
    // The two buttons show pictures alone: a screen reader tells them by
    // their names, which a tip does not give.
    MinimizeBtn_->setToolTip(Tr("Minimize"));
    MinimizeBtn_->setAccessibleName(MinimizeBtn_->toolTip());
    NamePauseBtn();
    // ButtonIsCancel picks the caption here and the button's text below: "Total:" goes with
    // "Cancel", "Status:" with the other state.
    TotalLabel_->setText(ButtonIsCancel ? Tr("Total:") : Tr("Status:"));
    // Once the button no longer cancels, "Done" is written only when CloseCount is zero or less;
    // above zero the button's present text is left as it is.
    if (ButtonIsCancel) Button_->setText(Tr("Cancel"));
    else if (CloseCount <= 0) Button_->setText(Tr("Done"));
    // titleKind_ holds the untranslated text, so it can be translated afresh each time, while
    // titleRest_ is added unchanged. Going through SetTitel renews ownTitle_ too, so ShowTitle
    // doesn't bring back the old language. Without a titleKind_ the title stays.
    if (titleKind_)
        SetTitel(RunWindowTitle(Tr(titleKind_) + QLatin1String(": ") + titleRest_));
}

}  // namespace corvasta
