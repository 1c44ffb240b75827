#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// How a command tells the user something: a message box with an OK button,
// unless a test puts something else in its place.
using ShowMessage =
    std::function<void(QMessageBox::Icon icon, const QString &text, const QString &detail)>;
