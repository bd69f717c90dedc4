/*
 * Keeps the ticks of a combo box as check states in its item model and derives the closed box's
 * text, tool tip and count from them on demand. Changes to ticks or captions go through Changed,
 * which only sets calcText_ and asks for a repaint; CalcText does the work when the text or count
 * is next needed. Mouse and space bar reach the items through an event filter on the popup list,
 * ending in SetChecked, which emits CheckClick. The group box only forwards the user's clicks.
 */
#include "foundation/forms/check_boxes.h"

#include "foundation/check_list_rules.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace corvasta {

namespace {

// Holds the full "Long|Short" text as it was added, since the item's visible text is only the long
// name.
constexpr int ItemTextRole = Qt::UserRole + 1;

}  // namespace

TCheckComboBox::TCheckComboBox(QWidget* parent) : QComboBox(parent)
{
    // Items() casts the model to QStandardItemModel without a check, so no other kind of model may
    // be set later.
    setModel(new QStandardItemModel(this));
    // The plain item delegate draws the items' check marks.
    setItemDelegate(new QStyledItemDelegate(this));
    // Mouse events arrive at the view's viewport, key events at the view itself, so both are
    // watched.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
}

QStandardItemModel* TCheckComboBox::Items() const
{
    return static_cast<QStandardItemModel*>(model());
}

QList<bool> TCheckComboBox::States() const
{
    QList<bool> states;
    for (int i = 0; i < count(); ++i) states << IsChecked(i);
    return states;
}

// Writes ticks without calling Changed or emitting CheckClick, so CalcText can use it without
// marking its own result stale. The shorter of the two lists sets the limit; items beyond it keep
// their state.
void TCheckComboBox::SetStates(const QList<bool>& states)
{
    for (int i = 0; i < count() && i < states.size(); ++i)
        if (QStandardItem* item = Items()->item(i))
            item->setData(states[i] ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void TCheckComboBox::Changed()
{
    calcText_ = true;
    update();
}

void TCheckComboBox::SetChecked(int nIndex, bool checked)
{
    if (nIndex < 0 || nIndex >= count()) return;
    Items()->item(nIndex)->setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    Changed();
    emit CheckClick();
}

int TCheckComboBox::AddChecked(const QString& value, bool checked)
{
    auto* item = new QStandardItem(CheckItemLongName(value));
    item->setData(value, ItemTextRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    Items()->appendRow(item);
    Changed();
    updateGeometry();
    // The new item was appended, so its index is the last one. Adding emits no CheckClick.
    return count() - 1;
}

bool TCheckComboBox::IsChecked(int nIndex) const
{
    if (nIndex < 0 || nIndex >= count()) return false;
    return Items()->item(nIndex)->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TCheckComboBox::CheckAll(bool checked)
{
    SetStates(QList<bool>(count(), checked));
    Changed();
}

QString TCheckComboBox::GetLongString(int AIndex) const
{
    if (AIndex < 0 || AIndex >= count()) return {};
    return CheckItemLongName(Items()->item(AIndex)->data(ItemTextRole).toString());
}

void TCheckComboBox::CalcText()
{
    if (!calcText_) return;
    QStringList texts;
    for (int i = 0; i < count(); ++i) texts << Items()->item(i)->data(ItemTextRole).toString();
    QList<bool> states = States();
    // The states go in as a variable and are written back afterwards, because the calculation may
    // tick the default item. The previous count goes in as well and is replaced by the new one.
    const TCheckListText result = CalcCheckListText(texts, states, defaultIndex_, hintPrefix_, checkedCount_);
    SetStates(states);
    checkedCount_ = result.CheckedCount;
    display_ = result.Display;
    setToolTip(result.Hint);
    calcText_ = false;
}

int TCheckComboBox::CheckedCount()
{
    CalcText();
    return checkedCount_;
}

QString TCheckComboBox::DisplayText()
{
    CalcText();
    return caption_.isEmpty() ? display_ : caption_;
}

uint32_t TCheckComboBox::Selected() const
{
    return CheckedMask(States());
}

void TCheckComboBox::SetSelected(uint32_t Value)
{
    QList<bool> states = States();
    // The count is updated at once, not at the next CalcText, since hidePopup and the next
    // calculation both read it.
    checkedCount_ = ApplyCheckedMask(states, Value);
    SetStates(states);
    Changed();
}

TCheckComboBox::TSelected TCheckComboBox::SelectedIndexes() const
{
    TSelected set;
    // The set has room for indexes 0 to 255; bits past the last item stay clear, and items from
    // 256 on are not represented.
    for (int i = 0; i < count() && i < 256; ++i) set[static_cast<size_t>(i)] = IsChecked(i);
    return set;
}

void TCheckComboBox::SetSelectedIndexes(const TSelected& Value)
{
    if (Value == SelectedIndexes()) return;
    QList<bool> states = States();
    for (int i = 0; i < count() && i < 256; ++i) states[i] = Value[static_cast<size_t>(i)];
    SetStates(states);
    Changed();
}

void TCheckComboBox::SetCaption(const QString& Value)
{
    if (Value == caption_) return;
    caption_ = Value;
    Changed();
    updateGeometry();
}

void TCheckComboBox::SetHintPrefix(const QString& Value)
{
    if (Value == hintPrefix_) return;
    hintPrefix_ = Value;
    Changed();
}

void TCheckComboBox::SetDefaultIndex(int Value)
{
    if (Value == defaultIndex_) return;
    // The old default loses its tick even if the user had set it. The range check covers -1 and an
    // index whose item has not been added yet.
    if (defaultIndex_ >= 0 && defaultIndex_ < count())
        Items()->item(defaultIndex_)->setData(Qt::Unchecked, Qt::CheckStateRole);
    defaultIndex_ = Value;
    checkedCount_ = 0;
    Changed();
}

void TCheckComboBox::Toggle(int index)
{
    SetChecked(index, !IsChecked(index));
}

void TCheckComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // With nothing ticked, the text is marked stale again, so the repaint below runs CalcText with
    // a previous count of 0 and the default item can return.
    if (checkedCount_ == 0) calcText_ = true;
    update();
    emit CloseUp();
}

bool TCheckComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport() &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)) {
        // Ticking keeps the list open, so that several items are ticked in
        // one opening; a click below the last item changes nothing.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        // Only the release toggles. A double click sends release, double click, release: two
        // toggles, so the tick ends as it began. Returning true for both kinds keeps the combo box
        // from taking the click as a choice and closing the list.
        if (index.isValid() && event->type() == QEvent::MouseButtonRelease) Toggle(index.row());
        return true;
    }
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            const QModelIndex index = view()->currentIndex();
            if (index.isValid()) Toggle(index.row());
            // Space is consumed even without a current item; other keys go on to the combo box's
            // usual handling.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

QSize TCheckComboBox::FitWidestText(QSize hint) const
{
    QStringList names;
    // Measures the case of all items ticked: "Monday|Mon" and "Tuesday|Tue" are measured as
    // "Mon,Tue". The width therefore does not jump as ticks change.
    for (int i = 0; i < count(); ++i) names << CheckItemShortName(Items()->item(i)->data(ItemTextRole).toString());
    const QFontMetrics metrics = fontMetrics();
    const int text = std::max(metrics.horizontalAdvance(names.join(QLatin1Char(','))), metrics.horizontalAdvance(caption_));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style adds the frame and the drop-down button to the text width; the height stays that
    // of the base hint.
    const QSize needed = style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, hint.height()), this);
    return QSize(std::max(hint.width(), needed.width()), hint.height());
}

QSize TCheckComboBox::sizeHint() const
{
    return FitWidestText(QComboBox::sizeHint());
}

QSize TCheckComboBox::minimumSizeHint() const
{
    return FitWidestText(QComboBox::minimumSizeHint());
}

void TCheckComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Replaces the current item's text, which a plain combo box would draw. This call may run
    // CalcText, so painting can also update the ticks and the tool tip.
    option.currentText = DisplayText();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

TCheckGroupBox::TCheckGroupBox(QWidget* parent) : QGroupBox(parent)
{
    setCheckable(true);
    setChecked(false);
    // clicked comes from the user only, so SetChecked called by code emits no CheckClick.
    connect(this, &QGroupBox::clicked, this, [this] { emit CheckClick(); });
}

}  // namespace corvasta
