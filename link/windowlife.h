#pragma once

#include <QPointer>
#include <QWidget>

// When the program's own windows (the three reading lists, the settings window,
// the control panel) are deleted, one rule for all: closing hides a window at
// once, and it is deleted as soon as none of its own handlers is running. A
// handler that waits processes events, so a close can arrive in the middle of it;
// the handler then finishes on a hidden window, never on a deleted one. Opening
// the window again makes a new one.

// Marks a handler of the window as running for the length of a scope.
class HandlerScope {
public:
    explicit HandlerScope(QWidget *window);
    ~HandlerScope();
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;

private:
    QPointer<QWidget> m_window;
};

// The window was closed: hides it, and deletes it now or when its last running
// handler ends.
void retireWindow(QWidget *window);

// Whether the window has been closed for good (it is waiting to be deleted).
bool isRetired(const QWidget *window);
