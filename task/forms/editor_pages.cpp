#include "task/forms/editor_pages.h"

namespace corvasta {

std::vector<TEditorPage> MakeEditorPages(QWidget* parent)
{
    (void)parent;
    return {};
}

}  // namespace corvasta
