// The editor's windows are tested with the run's services handed in, as the
// program's window start hands them in before any editor opens.
#include "run/forms/editor_run_services.h"

namespace {

const bool installed = (corvasta::InstallEditorRunServices(), true);

}  // namespace
