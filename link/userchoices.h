#pragma once

#include <QString>

// What Tintrix remembers between runs, in the user's settings (QSettings): the
// port that last opened, and the folders last used to save and to open data files
// and to export lists and charts.
namespace userchoices {

// The port window's text at the last successful open; empty before the first.
QString lastPort();
void rememberPort(const QString &text);

enum class Folder { Save, Open, Export };
// The folder of the file last chosen in that dialog; empty before the first.
// Exports start where data files were saved until the first export.
QString lastFolder(Folder which);
// Keeps the folder that holds filePath.
void rememberFolder(Folder which, const QString &filePath);

} // namespace userchoices
