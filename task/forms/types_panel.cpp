/*
 * Shows one source's two file-type lists side by side and writes each change straight into that
 * source. ShowSource keeps a plain pointer and calls Fill, which rebuilds the rows, the mode
 * buttons and the totals; a move changes the source first and then fills again, so the rows are
 * only a picture of the source. Rows carry the stored name and the raw numbers under SortRole, and
 * sorting, moving, selecting and the size gauge read those instead of the shown texts. The source
 * must stay alive until another one, or nullptr, is shown.
 */
#include "task/forms/types_panel.h"

#include "ui_types_panel.h"

#include "foundation/display_texts.h"
#include "foundation/forms/control_helpers.h"
#include "platform/translation.h"
#include "task/forms/filter_dialog.h"
#include "task/size_gauge.h"
#include "task/source_count.h"
#include "task/type_lists.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

namespace corvasta {

namespace {

// Column 0 keeps the stored type name under this role, columns 1 and 2 the file count and the byte
// count.
constexpr int SortRole = Qt::UserRole;

// The size column draws a small gauge before the byte count (see
// SizeGaugeOf), scaled to the screen.
class TSizeGaugeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style draws the background and the selection with the text taken out; the text is
        // drawn further down, to the right of the gauge.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        // 96 dpi counts as scale 1. At 144 dpi the scale is 1.5 and px(8) gives 12.
        const double scale = widget ? widget->logicalDpiX() / 96.0 : 1.0;
        const auto px = [scale](int v) { return static_cast<int>(v * scale + 0.5); };
        const QPoint at = opt.rect.topLeft() + QPoint(5, 1);
        const TSizeGauge gauge = SizeGaugeOf(index.data(SortRole).toLongLong());
        // Rectangles here are pixel spans: left, top, width, height.
        const auto span = [&at, &px](int left, int top, int right, int bottom) {
            // The width is the difference of two rounded edges, so spans that share an edge meet
            // exactly. At scale 1.25 the edges 2 and 8 become 3 and 10, which makes the width 7.
            return QRect(at.x() + px(left), at.y() + px(top), px(right) - px(left), px(bottom) - px(top));
        };
        painter->save();
        painter->fillRect(span(2, 2, 8, 14), Qt::black);
        const QRect inner = span(3, 3, 7, 13);
        painter->fillRect(inner, gauge.Large ? Qt::red : Qt::green);
        const int level = gauge.Level;
        // A large size keeps its lowest level rows red under yellow; otherwise yellow rises from
        // the bottom over green. At scale 1 the inside is 10 high: level 4 leaves 4 red rows in
        // the first case and gives 4 yellow rows in the second.
        if (gauge.Large) painter->fillRect(inner.adjusted(0, 0, 0, -level), Qt::yellow);
        else if (level > 0) painter->fillRect(QRect(inner.left(), inner.bottom() + 1 - level, inner.width(), level), Qt::yellow);
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect textRect(at.x() + px(12), opt.rect.top(), opt.rect.right() - at.x() - px(12), opt.rect.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }
};

// Rows sort by the type's name, and by their numbers in the count and size
// columns (the texts would sort "10" before "9").
class TTypeRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // A row outside a tree has no sort column and is compared by name.
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (c == 0) return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
        return data(c, SortRole).toLongLong() < other.data(c, SortRole).toLongLong();
    }
};

}  // namespace

TTypesPanel::TTypesPanel(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TypesPanel>())
{
    ui->setupUi(this);
    // The arrows are signs, not words: their names are in the tooltips.
    for (QWidget* b : {ui->AnBtn, ui->AusBtn, ui->AlleAnBtn, ui->AlleAusBtn})
        MarkRuntimeTexts(b, {QStringLiteral("text")});
    // The titles are translated at each call, so the dialog follows a later change of language.
    editFilter_ = [](TTextFilter& f) {
        return EditTextFilterCentered(Tr("Filter for file extensions"), Tr("Backup files"), true, true, f);
    };
    for (QTreeWidget* v : {ui->lvInclude, ui->lvExclude}) {
        v->sortByColumn(0, Qt::AscendingOrder);
        v->setColumnWidth(0, 75);
        // A view does not take ownership of its delegate; as a child of the view it is deleted
        // together with it.
        v->setItemDelegateForColumn(2, new TSizeGaugeDelegate(v));
    }
    connect(ui->AnBtn, &QPushButton::clicked, this, [this] { Move(true, false); });
    connect(ui->AusBtn, &QPushButton::clicked, this, [this] { Move(false, false); });
    connect(ui->AlleAnBtn, &QPushButton::clicked, this, [this] { Move(true, true); });
    connect(ui->AlleAusBtn, &QPushButton::clicked, this, [this] { Move(false, true); });
    // A double click moves the row to the other list.
    connect(ui->lvExclude, &QTreeWidget::itemDoubleClicked, this, [this] { Move(true, false); });
    connect(ui->lvInclude, &QTreeWidget::itemDoubleClicked, this, [this] { Move(false, false); });
    // A choice acts however it is turned on, a screen reader's toggle too.
    for (QRadioButton* b : {ui->IncludeRB, ui->ExcludeRB})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // One switch toggles both buttons; only the one turned on acts, so the switch is
            // handled once.
            if (on) ModeClicked();
        });
    connect(ui->ExtFilterBtn, &QPushButton::clicked, this, [this] { EditFilter(); });
    connect(ui->btnTypesUpdate, &QPushButton::clicked, this, &TTypesPanel::CountClicked);
    connect(ui->lvInclude, &QTreeWidget::itemSelectionChanged, this, [this] { ApplyEnabling(); });
    connect(ui->lvExclude, &QTreeWidget::itemSelectionChanged, this, [this] { ApplyEnabling(); });
    // Starts empty, with the buttons that need a source disabled. The count button is not touched
    // here; SetCountEnabled alone sets it.
    ShowSource(nullptr);
}

TTypesPanel::~TTypesPanel() = default;

void TTypesPanel::SetFilterDialog(std::function<bool(TTextFilter&)> edit)
{
    // EditFilter calls this without testing it, so it must hold a function. Its result true means
    // that the edited filter is to be taken.
    editFilter_ = std::move(edit);
}

void TTypesPanel::ShowSource(TExtensionList* source)
{
    source_ = source;
    Fill();
}

void TTypesPanel::SetCountEnabled(bool enabled)
{
    ui->btnTypesUpdate->setEnabled(enabled);
}

void TTypesPanel::SelectTypes(bool includeList, const QStringList& types)
{
    QTreeWidget* v = includeList ? ui->lvInclude : ui->lvExclude;
    v->clearSelection();
    for (int i = 0; i < v->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = v->topLevelItem(i);
        if (types.contains(row->data(0, SortRole).toString())) row->setSelected(true);
    }
}

void TTypesPanel::Fill()
{
    // setChecked emits toggled during the fill. ModeClicked ignores it then, because the buttons
    // only show the source's mode.
    filling_ = true;
    if (source_) {
        FillList(ui->lvInclude, source_->Include);
        FillList(ui->lvExclude, source_->Exclude);
        ui->IncludeRB->setChecked(source_->InclMode == buInclude);
        ui->ExcludeRB->setChecked(source_->InclMode == buExclude);
        // The include totals are shown as 0 when they are negative.
        ui->IncludeSumme->setText(CountPhrase(std::max(source_->ICount, 0), std::max<int64_t>(source_->IBytes, 0)));
        ui->ExcludeSumme->setText(CountPhrase(source_->ECount, source_->EBytes));
    } else {
        ui->lvInclude->clear();
        ui->lvExclude->clear();
        ui->IncludeSumme->clear();
        ui->ExcludeSumme->clear();
    }
    filling_ = false;
    ApplyEnabling();
}

void TTypesPanel::FillList(QTreeWidget* view, const TExtList& list)
{
    // With sorting on, rows would be compared before their SortRole values are set. Turning it on
    // again after the loop sorts the finished rows by the view's current column.
    view->setSortingEnabled(false);
    view->clear();
    for (const TExtList::Item& e : list) {
        // Files without extension are kept as "<ohne>" and shown as "<none>".
        const QString shown = e.Name == QLatin1String(NoExtensionText) ? Tr("<none>") : e.Name;
        auto* row = new TTypeRow(view, QStringList{shown, QString::number(e.Data.FileCount), SizeStr(e.Data.SizeCount)});
        row->setData(0, SortRole, e.Name);
        row->setData(1, SortRole, static_cast<qlonglong>(e.Data.FileCount));
        row->setData(2, SortRole, static_cast<qlonglong>(e.Data.SizeCount));
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    view->setSortingEnabled(true);
}

void TTypesPanel::ApplyEnabling()
{
    // Moving and choosing the mode both depend on TypesMovable; the filter can be edited as soon
    // as there is a source.
    const bool movable = source_ && TypesMovable(*source_);
    ui->AnBtn->setEnabled(movable && !ui->lvExclude->selectedItems().isEmpty());
    ui->AusBtn->setEnabled(movable && !ui->lvInclude->selectedItems().isEmpty());
    ui->AlleAnBtn->setEnabled(movable && ui->lvExclude->topLevelItemCount() > 0);
    ui->AlleAusBtn->setEnabled(movable && ui->lvInclude->topLevelItemCount() > 0);
    ui->IncludeRB->setEnabled(movable);
    ui->ExcludeRB->setEnabled(movable);
    ui->ExtFilterBtn->setEnabled(source_ != nullptr);
}

void TTypesPanel::Move(bool toInclude, bool all)
{
    // A double click comes here without passing a button, so the enabling of the buttons is not
    // enough.
    if (!source_ || !TypesMovable(*source_)) return;
    QTreeWidget* from = toInclude ? ui->lvExclude : ui->lvInclude;
    if (all) {
        if (from->topLevelItemCount() == 0) return;
        MoveAllTypes(*source_, toInclude);
        Fill();
    } else {
        QStringList names;
        // The names are collected before Fill, which deletes the rows they are read from.
        for (const QTreeWidgetItem* row : from->selectedItems()) names << row->data(0, SortRole).toString();
        if (MoveTypes(*source_, names, toInclude) < 0) return;
        Fill();
        // The moved types stay selected, in their new list.
        SelectTypes(toInclude, names);
    }
    emit TypesChanged();
}

void TTypesPanel::ModeClicked()
{
    if (filling_ || !source_) return;
    const TIncludeMode mode = ui->IncludeRB->isChecked() ? buInclude : buExclude;
    if (source_->InclMode == mode) return;
    source_->InclMode = mode;
    emit TypesChanged();
}

void TTypesPanel::EditFilter()
{
    if (!source_) return;
    // Edited as a copy, so cancelling leaves the source's filter as it was.
    TTextFilter f = source_->EFilter;
    if (!editFilter_(f)) return;
    source_->EFilter = f;
    // A new filter can change whether types are movable. The lists are not refilled: they wait for
    // the next count.
    ApplyEnabling();
    emit FilterChanged();
}

void TTypesPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        Fill();
    }
    QWidget::changeEvent(event);
}

}  // namespace corvasta
