#pragma once
// What a person cannot see whole in a window as it is laid out: a control
// squeezed below the least size its layout grants it, or reaching past one
// of the widgets it lies in (a group, a page, a scroll box's view).
#include <QAbstractScrollArea>
#include <QLayout>
#include <QStringList>
#include <QWidget>

namespace corvasta::testing {

// The controls under From (From included) cut off in Window, each with how.
// Without ThroughScrollBoxes what lies in a scroll box is not looked at: a
// list's rows scroll by design.
inline QStringList ClippedControls(const QWidget* Window, const QWidget* From, bool ThroughScrollBoxes)
{
    QStringList clipped;
    QList<const QWidget*> controls{From};
    for (const QWidget* c : From->findChildren<QWidget*>()) controls << c;
    for (const QWidget* c : controls) {
        if (!c->isVisible() || c->isWindow()) continue;
        const QWidget* parent = c->parentWidget();
        // The parts of a compound control (a spin box's field, a scroll
        // box's bars) are its own business.
        if (!parent || !parent->layout()) {
            if (!parent || !qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())) continue;
        }
        bool scrolled = false;
        for (const QWidget* a = parent; a && a != Window; a = a->parentWidget())
            if (qobject_cast<const QAbstractScrollArea*>(a)) scrolled = true;
        if (scrolled && !ThroughScrollBoxes) continue;
        const QString name = QString::fromLatin1(c->metaObject()->className()) + QLatin1Char(' ') + c->objectName();
        if (parent && parent->layout()) {
            // The least size the layout asks for it, as the layout reads it.
            const QSize least = QWidgetItem(const_cast<QWidget*>(c)).minimumSize();
            if (c->width() < least.width() || c->height() < least.height())
                clipped << QStringLiteral("%1: %2x%3, needs %4x%5")
                               .arg(name)
                               .arg(c->width())
                               .arg(c->height())
                               .arg(least.width())
                               .arg(least.height());
        }
        for (const QWidget* a = parent; a; a = a->parentWidget()) {
            const QRect r(c->mapTo(a, QPoint(0, 0)), c->size());
            if (!a->rect().contains(r)) {
                clipped << QStringLiteral("%1: reaches past %2").arg(name, a->objectName());
                break;
            }
            if (a == Window) break;
        }
    }
    return clipped;
}

}  // namespace corvasta::testing
