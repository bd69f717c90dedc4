// The list of a run's errors in the progress window's closing display: the
// rows the log's error lines make, below the status lines.
#include "run/forms/progress_window.h"

#include "platform/translation.h"
#include "run/log_service.h"

#include <QLabel>
#include <QListWidget>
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
    const int rows = std::min<int>(static_cast<int>(Rows.size()), VisibleFailureRows);
    const int rowHeight = std::max(ErrorList_->sizeHintForRow(0), ErrorList_->fontMetrics().height());
    // Room for a horizontal scroll bar, which a long row brings.
    const int bar = ErrorList_->horizontalScrollBar()->sizeHint().height();
    ErrorList_->setFixedHeight(rows * rowHeight + 2 * ErrorList_->frameWidth() + bar);
    ErrorList_->setCurrentRow(0);
}

void TZeigFortschritt::ListFailuresOf(TLogService* Log)
{
    // What the log collected before belongs to runs whose windows are gone.
    if (Log) Log->TakeFailureLines();
    failureLog_ = Log;
}

}  // namespace corvasta
