// The list of a run's errors in the progress window's closing display: the
// rows the log's error lines make, below the status lines.
#include "run/forms/progress_window.h"

#include "platform/translation.h"
#include "run/log_service.h"

#include <QLabel>
#include <QListWidget>
#include <QFontMetrics>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace corvasta {

namespace {

// Rows on show at once; more scroll, so that a run with many errors keeps
// a window that fits the screen.
constexpr int VisibleFailureRows = 6;

}  // namespace

QLayout* TZeigFortschritt::BuildFailureList()
{
    auto* box = new QVBoxLayout;
    box->setContentsMargins(10, 0, 10, 5);
    box->setSpacing(3);
    laErrors_ = new QLabel(Tr("Summary of errors:"), this);
    laErrors_->setObjectName(QStringLiteral("laErrors"));
    QFont bold = laErrors_->font();
    bold.setBold(true);
    laErrors_->setFont(bold);
    ErrorList_ = new QListWidget(this);
    ErrorList_->setObjectName(QStringLiteral("ErrorList"));
    ErrorList_->setSelectionMode(QAbstractItemView::SingleSelection);
    ErrorList_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A row is read whole where the person looks: a long path wraps, so the
    // cause and the error code after it are never cut at the window's edge.
    ErrorList_->setWordWrap(true);
    ErrorList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ErrorList_->setResizeMode(QListView::Adjust);
    ErrorList_->setAccessibleName(laErrors_->text());
    laErrors_->setBuddy(ErrorList_);
    box->addWidget(laErrors_);
    box->addWidget(ErrorList_);
    laErrors_->setVisible(false);
    ErrorList_->setVisible(false);
    return box;
}

void TZeigFortschritt::ShowFailureRows(const QStringList& Rows)
{
    ErrorList_->clear();
    for (const QString& row : Rows) {
        auto* item = new QListWidgetItem(row, ErrorList_);
        // A row wider than the window is read whole in its hint.
        item->setToolTip(row);
    }
    const bool any = !Rows.isEmpty();
    laErrors_->setVisible(any);
    ErrorList_->setVisible(any);
    if (!any) return;
    FitFailureRows();
    ErrorList_->setCurrentRow(0);
}

void TZeigFortschritt::FitFailureRows()
{
    const int count = ErrorList_->count();
    if (count == 0) return;
    // The list shows rows as wide as its text: a row's own height, made at
    // the width the list is given (the window's, less the margins of its
    // box), is what makes its text wrap there.
    const QFontMetrics metrics = ErrorList_->fontMetrics();
    const int scroll = count > VisibleFailureRows ? ErrorList_->verticalScrollBar()->sizeHint().width() : 0;
    const int rowWidth = std::max(60, width() - 20 - 2 * ErrorList_->frameWidth() - scroll);
    const int textWidth = rowWidth - 8;
    int height = 0;
    for (int i = 0; i < count; ++i) {
        QListWidgetItem* item = ErrorList_->item(i);
        const QRect text =
            metrics.boundingRect(QRect(0, 0, textWidth, 1000000), Qt::TextWrapAnywhere, item->text());
        const int rowHeight = std::max(text.height(), metrics.height()) + 6;
        item->setSizeHint(QSize(rowWidth, rowHeight));
        if (i < VisibleFailureRows) height += rowHeight;
    }
    ErrorList_->setFixedHeight(height + 2 * ErrorList_->frameWidth());
}

void TZeigFortschritt::ListFailuresOf(TLogService* Log)
{
    // What the log collected before belongs to runs whose windows are gone.
    if (Log) Log->TakeFailureLines();
    failureLog_ = Log;
}

}  // namespace corvasta
