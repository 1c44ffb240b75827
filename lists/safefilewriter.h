#pragma once

#include <QIODevice>
#include <QString>

// Writes a file the user named: a data file, an export, a chart's picture, a
// report. Every file the program writes for the user goes through here, so that
// one set of rules holds for all of them:
//
// - A name that exists and is not a regular file (a folder, a FIFO, a socket, a
//   device) is refused with notRegularFileText(), and nothing is opened.
// - A symbolic link is written through: the regular file at the end of its chain
//   is replaced and the link stays as it was. A link that ends at anything else is
//   refused as above (a link to a device never turns the device's node into a
//   file); a link that ends at nothing creates the file it names.
// - The bytes go into a new file beside the target, which takes the target's
//   place by a rename only once it is complete and on the disk. Any failure
//   leaves an earlier file as it was and nothing half-written behind.
// - A replaced file keeps its permissions, and its owner and group where the
//   user may give them; a new file gets the usual ones (0666 less the umask).
//   An existing file the user may not write is refused, as it would be in place.
// - A failure is told with the system's reason ("No space left on device", "File
//   too large"), never as an unknown error.
// - An existing file the user may write, in a folder where the user may create no
//   files, can only be written in place: it is, and writtenInPlace() says so,
//   since a failure then may leave it incomplete.
//
// Use: open(QIODevice::WriteOnly), write, commit(). Without commit() (also on
// close() or destruction) everything written is discarded.
class SafeFileWriter : public QIODevice {
public:
    explicit SafeFileWriter(const QString &fileName);
    ~SafeFileWriter() override;
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // The reason given for a name that is not a regular file (shared with opening).
    static QString notRegularFileText();
    // What a failed write left of an earlier file of that name, for its message.
    static QString earlierFileText(bool writtenInPlace);

    // Checks the name and makes the file the bytes go into; mode must be
    // WriteOnly. False with errorString() telling why.
    bool open(OpenMode mode) override;
    // Puts the written file in the target's place (see above). False with
    // errorString() telling why; the earlier file is then as it was (unless
    // writtenInPlace()).
    bool commit();
    // Discards what was written.
    void close() override;

    // For a library that writes a file by name itself: the name to give it after
    // open(). It must have written and closed the file before commit().
    QString nameForLibrary() const;
    // For a library that only says that it failed: the system's reason why writing
    // more into the file fails now ("No space left on device"), or empty.
    QString whyWritesFail();
    // For a library that does not say that it failed: the last bytes of the file
    // as written so far (up to maxSize), to see whether it is whole.
    QByteArray lastBytes(qint64 maxSize) const;

    QString fileName() const { return m_fileName; }
    // The file that is written: the name given, or the end of its link's chain.
    QString targetName() const { return m_target; }
    bool writtenInPlace() const { return m_inPlace; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(const QString &reason);
    bool failWithErrno(int error);
    void discard();

    QString m_fileName;
    QString m_target;    // the link's end for a link
    QString m_temporary; // beside the target; empty when writing in place
    int m_fd = -1;
    bool m_inPlace = false;
    bool m_writeFailed = false;
};
