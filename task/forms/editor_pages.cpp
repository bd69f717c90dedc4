#include "task/forms/editor_pages.h"

#include "platform/translation.h"
#include "task/forms/destination_panel.h"
#include "task/forms/other_options_page.h"
#include "task/forms/source_tree_panel.h"
#include "task/forms/sources_page.h"
#include "task/forms/task_settings_page.h"

#include <QVBoxLayout>

namespace corvasta {

namespace {

// The folder tree beside the source list holds no value of the task: it
// only adds folders to the list, so it shows and takes nothing.
class TSourceTreePage : public TTaskPage {
public:
    TSourceTreePage(TSourcesPage* sources, QWidget* parent) : TTaskPage(parent), tree_(new TSourceTreePanel(this))
    {
        setObjectName(QStringLiteral("tsDirTree"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tree_);
        tree_->Attach(sources);
    }

    QString Title() const override { return Tr("Directories"); }
    void ShowTask(const TTaskSettings&, const TTaskEditContext&) override {}
    void TakeTask(TTaskSettings&) const override {}

private:
    TSourceTreePanel* tree_;
};

}  // namespace

std::vector<TEditorPage> MakeEditorPages(QWidget* parent)
{
    auto* sources = new TSourcesPage(parent);
    return {
        {new TDestinationPanel(parent), epDestination},
        {sources, epMain},
        {new TTaskSettingsPage(parent), epMain},
        {new TOtherOptionsPage(parent), epMain},
        {new TSourceTreePage(sources, parent), epRight},
    };
}

}  // namespace corvasta
