/*
 * Offers placeholders as radio buttons on pages, one button group per page, and returns the one
 * checked on the page open at OK. Some items are links: choosing one opens another page with a
 * given item checked, so the page at the end need not be the one Execute opened. ShowPage is the
 * common way to change pages, and showing_ keeps its own checking of a button from being taken for
 * a user's choice. A numeric cycle field moves about the time page to stand beside the item it
 * belongs to.
 */
#include "task/forms/placeholder_dialog.h"

#include "ui_placeholder_dialog.h"

#include "foundation/forms/window_utils.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>

#include <cmath>

namespace corvasta {

void PlacePlaceholderWindow(QWidget* Dialog, QPoint Pos)
{
    Dialog->adjustSize();
    // One negative coordinate is enough: (-1, 200) is centred too.
    if (Pos.x() < 0 || Pos.y() < 0) {
        // Creates the native window before its frame geometry is read.
        Dialog->winId();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            Dialog->move(CenteredIn(Dialog->frameGeometry().size(), screen->availableGeometry()));
        return;
    }
    PlaceFormAt(Dialog, Pos);
}

TPlaceHolderDialog::TPlaceHolderDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::PlaceHolderDialog>())
{
    ui->setupUi(this);
    // The order must match TPhPage and the pages of PageControl, as one index serves all three.
    QGroupBox* boxes[pgCount] = {ui->DaPlaceHolderRG,     ui->TmPlaceHolderRG,     ui->PaPlaceHolderRG,
                                 ui->SyPlaceholderRG,     ui->MaPlaceHolderRG,     ui->PreExPlaceHolderRG,
                                 ui->PostExPlaceholderRG, ui->BuLogPlaceholderRG, ui->LogPlaceholderRG};
    for (int p = 0; p < pgCount; ++p) {
        const auto page = static_cast<TPhPage>(p);
        boxes_[p] = boxes[p];
        groups_[p] = new QButtonGroup(this);
        for (int i = 0; i < PlaceholderItemCount(page); ++i) {
            // The number in the object name becomes the button's id, so "DaPlaceHolderRG_0" gets
            // id 0; ids are later passed on as item numbers.
            auto* item = boxes[p]->findChild<QRadioButton*>(boxes[p]->objectName() + QLatin1Char('_') + QString::number(i));
            if (item) groups_[p]->addButton(item, i);
        }
        // Toggled, not clicked: a screen reader's toggle is no click.
        connect(groups_[p], &QButtonGroup::idToggled, this, [this, page](int item, bool checked) {
            // A change toggles two buttons, the old one off and the new one on; only the latter
            // counts.
            if (checked && !showing_) ItemClicked(page, item);
        });
    }
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ShowPage(pgDate, 0);
}

TPlaceHolderDialog::~TPlaceHolderDialog() = default;

TPhPage TPlaceHolderDialog::ActivePage() const
{
    return static_cast<TPhPage>(ui->PageControl->currentIndex());
}

// Each page takes the room of its own group only.
void TPlaceHolderDialog::ShowPage(TPhPage Page, int Item)
{
    // An ignored size policy takes a hidden page out of the size calculation, so that a large page
    // does not stretch a small one.
    for (int p = 0; p < pgCount; ++p)
        ui->PageControl->widget(p)->setSizePolicy(p == Page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                                  p == Page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    ui->PageControl->setCurrentIndex(Page);
    if (QAbstractButton* b = groups_[Page]->button(Item)) {
        // The item a link leads to is shown, not chosen.
        const QScopedValueRollback showing(showing_, true);
        b->setChecked(true);
    }
    // ItemClicked is held off while showing_ is set, so the cycle field has to be placed here.
    if (Page == pgTime) PlaceCycle(Item);
    ui->PageControl->adjustSize();
    adjustSize();
    if (QAbstractButton* b = groups_[Page]->checkedButton()) b->setFocus();
}

void TPlaceHolderDialog::ItemClicked(TPhPage Page, int Item)
{
    const TPhLink link = PlaceholderLink(Page, Item);
    if (link.Leads) {
        // The target is checked under showing_, so a link that the target item might itself have
        // is not followed.
        ShowPage(link.Page, link.Item);
        return;
    }
    if (Page == pgTime) PlaceCycle(Item);
}

// The cycle field stands beside the alternating item chosen, held to its
// greatest cycle; other items hide it.
void TPlaceHolderDialog::PlaceCycle(int Item)
{
    const int maximum = PlaceholderCycleMaximum(pgTime, Item);
    if (maximum == 0) {
        ui->reCycle->hide();
        return;
    }
    auto* grid = static_cast<QGridLayout*>(ui->TmPlaceHolderRG->layout());
    // Relies on the radio buttons standing in the grid rows of their index, with column 1 left for
    // this field.
    grid->addWidget(ui->reCycle, Item, 1);
    // Also lowers a value that is too high: 30 becomes 12 when the maximum is 12.
    ui->reCycle->setMaximum(maximum);
    ui->reCycle->show();
}

void TPlaceHolderDialog::SetMailCaption()
{
    // Appends to the title as it stands, so it needs a fresh one: that of a new dialog or the one
    // retranslateUi has just set.
    if (!action_.isEmpty()) ui->MaPlaceHolderRG->setTitle(ui->MaPlaceHolderRG->title() + QLatin1Char(' ') + action_);
}

QString TPlaceHolderDialog::Execute(QPoint Pos, TPhType Kind, const QString& Action)
{
    action_ = Action;
    if (Kind == ptMail) SetMailCaption();
    const TPhPage first = FirstPlaceholderPage(Kind);
    // The program pages open on their first placeholder, their item 0
    // leading to the date page.
    ShowPage(first, first == pgPreExec || first == pgPostExec ? 1 : 0);
    PlacePlaceholderWindow(this, Pos);
    if (exec() != QDialog::Accepted) return QString();
    // Read again after exec, since a link may have led away from the first page.
    const TPhPage page = ActivePage();
    return ChosenPlaceholder(page, groups_[page]->checkedId(), ui->reCycle->value());
}

void TPlaceHolderDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        SetMailCaption();
    }
    QDialog::changeEvent(event);
}

QString SelectPlaceHolder(QPoint Pos, TPhType Kind, const QString& Action)
{
    TPlaceHolderDialog dialog;
    return dialog.Execute(Pos, Kind, Action);
}

}  // namespace corvasta
