#include "task/forms/editor_pages.h"

#include "platform/translation.h"
#include "task/forms/destination_panel.h"
#include "task/forms/other_options_page.h"
#include "task/forms/source_tree_panel.h"
#include "task/forms/sources_page.h"
#include "task/forms/task_settings_page.h"
#include "task/forms/type_lists_panel.h"

#include <QFileInfo>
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
    // Each task opens the tree where its own folders are.
    void ShowTask(const TTaskSettings& task, const TTaskEditContext&) override
    {
        tree_->OpenAt(task.Sources.empty() ? QString() : task.Sources.front().SPath);
    }
    void TakeTask(TTaskSettings&) const override {}

private:
    TSourceTreePanel* tree_;
};

// The named file-type lists beside the source list: kept in the program
// settings file, not in the task.
class TTypeListsPage : public TTaskPage {
public:
    TTypeListsPage(TSourcesPage* sources, QWidget* parent) : TTaskPage(parent), lists_(new TTypeListsPanel(this))
    {
        setObjectName(QStringLiteral("tsFTypes"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(lists_);
        lists_->Attach(sources);
    }

    QString Title() const override { return lists_->Title(); }
    void ShowTask(const TTaskSettings&, const TTaskEditContext& context) override
    {
        lists_->SetStartFolder(context.FileName.isEmpty() ? QString() : QFileInfo(context.FileName).path());
    }
    void TakeTask(TTaskSettings&) const override {}

private:
    TTypeListsPanel* lists_;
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
        {new TTypeListsPage(sources, parent), epRight},
    };
}

}  // namespace corvasta
