#pragma once
// Hiding a window the window manager has not taken on yet.
class QWidget;

namespace corvasta {

// Hides Window, a top-level window, once the window manager has mapped it.
// A window shown a moment ago and hidden before the manager got to it was
// mapped by the manager all the same, after the program had withdrawn it:
// it then stayed on the screen without its frame, never took the keyboard
// focus, and showing it again did nothing, since it was mapped already.
// Waits at most MaxWaitMs for a manager that does not answer.
void HideOnceManaged(QWidget* Window, int MaxWaitMs = 5000);

}  // namespace corvasta
