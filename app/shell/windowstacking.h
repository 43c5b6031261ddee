#pragma once

class QWidget;

// Window managers keep a window above the window it is transient for, whatever that
// window's state (maximised, raised, active). Windows of the program that speak for
// another window are made transient for it.
namespace windowstacking {

// The window a notice speaks for: the active window, else the newest visible normal
// window or dialog; never `except`; null when none shows.
QWidget* OwnerWindow(const QWidget* except);

// Makes the top-level window `w` transient for the window of `owner` (nothing when
// owner is null). A window already shown is shown anew, since the window system
// reads the relation when the window is mapped.
void KeepAbove(QWidget* w, QWidget* owner);

}  // namespace windowstacking
