#include "foundation/forms/header_fit.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>

namespace corvasta {

namespace {

// Follows one header's texts; it lives as long as the header.
class THeaderTextsFollower : public QObject {
public:
    explicit THeaderTextsFollower(QHeaderView* header) : QObject(header), header_(header) {}

    // The model of a view may be replaced: the texts of the current one are
    // followed.
    void Follow()
    {
        QAbstractItemModel* model = header_->model();
        if (model == followed_) return;
        if (followed_) disconnect(followed_, nullptr, this, nullptr);
        followed_ = model;
        if (model)
            connect(model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int, int) {
                if (o == header_->orientation()) FitColumnsToHeaderTexts(header_);
            });
    }

private:
    QHeaderView* header_;
    QPointer<QAbstractItemModel> followed_;
};

class THeaderWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) return false;
        auto* header = qobject_cast<QHeaderView*>(watched);
        if (!header || header->orientation() != Qt::Horizontal) return false;
        // The follower has no meta-object of its own, so it is told from the
        // header's other children by its type.
        THeaderTextsFollower* follower = nullptr;
        for (QObject* child : header->children())
            if (auto* f = dynamic_cast<THeaderTextsFollower*>(child)) follower = f;
        if (!follower) follower = new THeaderTextsFollower(header);
        follower->Follow();
        FitColumnsToHeaderTexts(header);
        return false;
    }
};

}  // namespace

void FitColumnsToHeaderTexts(QHeaderView* Header)
{
    if (!Header || !Header->model()) return;
    for (int section = 0; section < Header->count(); ++section) {
        if (Header->isSectionHidden(section) || Header->sectionResizeMode(section) != QHeaderView::Interactive)
            continue;
        const int needed = Header->sectionSizeHint(section);
        if (Header->sectionSize(section) < needed) Header->resizeSection(section, needed);
    }
}

void KeepColumnHeadersWhole()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    static THeaderWatcher* watcher = nullptr;
    if (watcher) return;
    // Watching the application sees every header's showing, also those of
    // windows that do not exist yet.
    watcher = new THeaderWatcher(app);
    app->installEventFilter(watcher);
}

}  // namespace corvasta
