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
    return which == Folder::Save ? QStringLiteral("files/saveFolder")
                                 : QStringLiteral("files/openFolder");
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
    return settings().value(folderKey(which)).toString();
}

void rememberFolder(Folder which, const QString &filePath)
{
    settings().setValue(folderKey(which), QFileInfo(filePath).absolutePath());
}

} // namespace userchoices
