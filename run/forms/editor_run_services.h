#pragma once
// Hands the run's preview walk, the wait for it behind the status window
// and the removal of a source's backup to the task editor
// (task/forms/editor_run_services.h).
namespace corvasta {

void InstallEditorRunServices();

}  // namespace corvasta
