#pragma once

#include <QIcon>
#include <QString>

// The pictures of the list windows' toolbar keys, drawn in code.
namespace listpictures {

// The picture of a key by its key string: "Save", "Print", "Plot" or "Unit".
QIcon keyPicture(const QString &key);

// The list windows' icon: a small table.
QIcon windowIcon();

} // namespace listpictures
