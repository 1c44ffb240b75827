#pragma once

#include <QString>

class QFile;

// Opens a file the user named for reading, and never waits doing so: what the name
// is gets checked before anything is opened, so that a FIFO, which would wait for
// a writer, a socket or a device is refused with SafeFileWriter::notRegularFileText()
// and a folder with its own reason. A symbolic link is followed to what it points
// at, and that is checked in the same way. The file is then opened without waiting
// and checked once more, as opened (it may have been swapped meanwhile).
// Empty with file open for reading, otherwise the reason, with file closed.
QString openUserFile(QFile &file, const QString &fileName);
