#include "userchoices.h"

#include <QFileInfo>
#include <QSettings>

namespace userchoices {

namespace {

// Named here rather than taken from the application, so that the tests' own
// programs read and write the same keys.
QSettings settings()
{
    return QSettings(QStringLiteral("Tintrix"), QStringLiteral("Tintrix"));
}

QString folderKey(Folder which)
{
    switch (which) {
    case Folder::Save: return QStringLiteral("files/saveFolder");
    case Folder::Open: return QStringLiteral("files/openFolder");
    case Folder::Export: break;
    }
    return QStringLiteral("files/exportFolder");
}

} // namespace

QString lastPort()
{
    return settings().value(QStringLiteral("port/last")).toString();
}

void rememberPort(const QString &text)
{
    settings().setValue(QStringLiteral("port/last"), text);
}

QString lastFolder(Folder which)
{
    const QString folder = settings().value(folderKey(which)).toString();
    if (folder.isEmpty() && which == Folder::Export)
        return lastFolder(Folder::Save);
    return folder;
}

void rememberFolder(Folder which, const QString &filePath)
{
    settings().setValue(folderKey(which), QFileInfo(filePath).absolutePath());
}

} // namespace userchoices
