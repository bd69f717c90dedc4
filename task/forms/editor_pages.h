#pragma once
// The pages the task editor is made of, and where each one goes: the
// destination panel over the main pages, a tab of the main page control,
// or a tab of the panel on the right.
#include "task/forms/task_page.h"

#include <vector>

class QWidget;

namespace corvasta {

enum TEditorPlace { epDestination, epMain, epRight };

struct TEditorPage {
    TTaskPage* Page = nullptr;
    TEditorPlace Place = epMain;
};

// The editor's pages, made with parent as their owner, in the order they
// are shown.
std::vector<TEditorPage> MakeEditorPages(QWidget* parent);

}  // namespace corvasta
