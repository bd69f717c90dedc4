#pragma once
// Work that fails beside a run without failing the run itself: a log that
// was to be printed and was not, old logs that could not be deleted. Each
// is told on the error output where it happens; the program's exit code
// tells it too, since a caller that reads only the exit code would take
// success for the whole of what it asked.
namespace corvasta {

// The code a successful end gives when such work failed ("errors during
// the run").
inline constexpr int SideFailureExitCode = 4;

// Marks that some such work failed in this process.
void NoteSideFailure();
bool SideFailureNoted();
// Forgets the mark (a test that starts afresh).
void ClearSideFailures();

// The exit code the process ends with: Code, except that a success after
// a failure beside it becomes SideFailureExitCode. A failure keeps its own
// code, which says more.
int ExitCodeWithSideFailures(int Code);

}  // namespace corvasta
