// The tool windows dragged smaller than their content needs: their least
// size keeps the row of the backup location at its size, and their wrapped
// hints whole.
#include "tools/forms/cleanup_dialog.h"
#include "tools/forms/restore_dialog.h"
#include "tools/forms/tool_window_prompts.h"
#include "tools/forms/verify_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>

namespace corvasta {
namespace {

// The prompts are set here, while the window's concrete type is still known: QWidget has no
// Prompts member. Returning the base type lets one std::function type in the case table hold the
// maker of each window.
template <class TWindow>
std::unique_ptr<QWidget> Make()
{
    auto w = std::make_unique<TWindow>();
    w->Prompts = RefusingToolPrompts();
    return w;
}

TEST(ToolWindowSize, DraggedBelowItsLeastSizeTheLocationRowKeepsItsSize)
{
    struct TCase {
        const char* Window;
        std::function<std::unique_ptr<QWidget>()> MakeWindow;
        QStringList Row;
        const char* Hint;  // a wrapped hint shown beside, or nullptr
    } cases[] = {
        {"verify",
         Make<TVerifyDialog>,
         {QStringLiteral("cbSource"), QStringLiteral("btSource"), QStringLiteral("btnVolume"), QStringLiteral("btnAccount")},
         "lbOrigin"},
        {"clean-up",
         Make<TCleanUpDialog>,
         {QStringLiteral("cbDir"), QStringLiteral("btBackupDir"), QStringLiteral("btnVolume"), QStringLiteral("btnAccount")},
         "lbSyncOrigin"},
        {"restore",
         Make<TRestoreDialog>,
         {QStringLiteral("cbSource"), QStringLiteral("btSource"), QStringLiteral("btnVolume"),
          QStringLiteral("btnAccount")},
         nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Window);
        std::unique_ptr<QWidget> w = c.MakeWindow();
        w->show();
        // The row's and the hint's geometry is read below, so the window has to be up and laid out
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Narrowest first: there the wrapped texts need the most lines.
        for (const int width : {1, w->width() + 200}) {
            // A height of 1 is below what any content needs, so the window's least size decides
            // the height it gets. The second width is worked out before the first resize: a window
            // shown 600 wide is tried at 1 and at 800.
            w->resize(width, 1);
            // Lets the layout react to the new size before the controls are measured.
            QCoreApplication::processEvents();
            SCOPED_TRACE(QStringLiteral("%1x%2").arg(w->width()).arg(w->height()).toStdString());
            for (const QString& name : c.Row) {
                auto* control = w->findChild<QWidget*>(name);
                ASSERT_NE(control, nullptr) << name.toStdString();
                ASSERT_TRUE(control->isVisible()) << name.toStdString();
                EXPECT_GE(control->height(), control->sizeHint().height()) << name.toStdString();
                EXPECT_GE(control->width(), control->sizeHint().width()) << name.toStdString();
            }
            if (!c.Hint) continue;
            auto* hint = w->findChild<QLabel*>(QLatin1String(c.Hint));
            ASSERT_NE(hint, nullptr);
            ASSERT_TRUE(hint->isVisible());
            // A wrapped label needs more height the narrower it is, so the height is held against
            // the need at the width it really got, not against a fixed size hint.
            EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << "the hint is cut";
        }
    }
}

}  // namespace
}  // namespace corvasta
