/*
 * Holds one program-wide set of run services for the task editor; installing replaces the whole
 * set, whose functions are empty until then.
 */
#include "task/forms/editor_run_services.h"

#include <utility>

namespace corvasta {

namespace {

TEditorRunServices& Installed()
{
    static TEditorRunServices services;
    return services;
}

}  // namespace

void SetEditorRunServices(TEditorRunServices services)
{
    Installed() = std::move(services);
}

const TEditorRunServices& EditorRunServices()
{
    return Installed();
}

}  // namespace corvasta
