#pragma once

// A small disk for tests of what a full disk does to writing.
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

// A small tmpfs mounted over a folder, in a mount namespace of this process's
// own, so that nothing outside sees it; unmounted again at the end. Needs the
// right to mount (root); mounted() tells whether it worked.
class SmallDisk {
public:
    SmallDisk(const QString &folder, int bytes) : m_folder(QFile::encodeName(folder))
    {
        if (!QDir().mkpath(folder)) {
            m_problem = "cannot make " + folder;
            return;
        }
        const QByteArray size = "size=" + QByteArray::number(bytes);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", m_folder.constData(), "tmpfs", 0, size.constData()) != 0) {
            m_problem = QString::fromLocal8Bit(strerror(errno)) + " (mounting needs root)";
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return m_mounted; }
    QString problem() const { return m_problem; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_problem;
};
