#include "foundation/forms/view_names.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace corvasta {

namespace {

// Marks a name that came from a label, so that it follows the label and a
// name given by the window is never touched.
constexpr const char* NameFromLabelProperty = "corvastaNameFromLabel";

QLabel* LabelOf(const QWidget* View)
{
    for (QLabel* label : View->window()->findChildren<QLabel*>())
        if (label->buddy() == View) return label;
    return nullptr;
}

class TViewNamer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* view = qobject_cast<QAbstractItemView*>(watched);
        if (!view) return false;
        // A language change reaches a window's children after the window
        // (or the panel holding label and view) has translated its texts. A
        // view never shown is named when it shows, so that a window made
        // and one switched to a language hold the same texts until then.
        if (event->type() == QEvent::Show ||
            (event->type() == QEvent::LanguageChange && view->property(NameFromLabelProperty).toBool()))
            NameViewByItsLabel(view);
        return false;
    }
};

}  // namespace

QString WithoutAccessKeyMark(const QString& Text)
{
    QString plain;
    plain.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == QLatin1Char('&')) {
            if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('&')) plain += Text[++i];
            continue;
        }
        plain += Text[i];
    }
    return plain;
}

void NameViewByItsLabel(QAbstractItemView* View)
{
    if (!View) return;
    const bool fromLabel = View->property(NameFromLabelProperty).toBool();
    if (!fromLabel && !View->accessibleName().isEmpty()) return;
    const QLabel* label = LabelOf(View);
    const QString name = label ? WithoutAccessKeyMark(label->text()).trimmed() : QString();
    if (name.isEmpty()) {
        if (fromLabel) View->setAccessibleName(QString());
        View->setProperty(NameFromLabelProperty, QVariant());
        return;
    }
    if (View->accessibleName() != name) View->setAccessibleName(name);
    View->setProperty(NameFromLabelProperty, true);
}

void NameItemViewsByTheirLabels()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    static TViewNamer* namer = nullptr;
    if (namer) return;
    // Watching the application sees every view's showing, also those of
    // windows that do not exist yet.
    namer = new TViewNamer(app);
    app->installEventFilter(namer);
}

}  // namespace corvasta
