/*
 * Decides whether a folder may hold the records database: the probe gives its file system type,
 * the table names the network ones, and a match becomes the refusal text. A type not in the table
 * counts as local.
 */
#include "filesystemcheck.h"

#include <QFile>

#include <array>
#include <utility>

#include <sys/vfs.h>

namespace filesystemcheck {

namespace {

// The f_type numbers of linux/magic.h (and the file systems' own headers).
constexpr std::array<std::pair<unsigned long, const char *>, 13> kNetworkTypes = {{
    {0x6969, "NFS"},
    {0x517B, "SMB"},
    {0xFF534D42, "CIFS/SMB"},
    {0xFE534D42, "SMB2"},
    {0x65735546, "FUSE (sshfs and the like)"},
    {0x01021997, "9P"},
    {0x5346414F, "AFS"},
    {0x6B414653, "AFS"},
    {0x73757245, "Coda"},
    {0x564C, "NCP"},
    {0x00C36400, "Ceph"},
    {0x01161970, "GFS2"},
    {0x0BD00BD0, "Lustre"},
}};

} // namespace

std::optional<long> statfsType(const QString &folder)
{
    struct statfs info {};
    if (::statfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<long>(info.f_type);
}

std::optional<QString> networkFileSystemName(long type)
{
    // f_type is signed on some systems: compare its 32 bits.
    const unsigned long bits = static_cast<unsigned long>(type) & 0xFFFFFFFFul;
    // A type of 0xFF534D42 held as a negative 32-bit number widens to 0xFFFFFFFFFF534D42 in a
    // 64-bit long; the mask brings it back to the table's value.
    for (const auto &[magic, name] : kNetworkTypes)
        if (magic == bits)
            return QString::fromLatin1(name);
    return std::nullopt;
}

QString networkRefusal(const QString &folder, const TypeProbe &probe)
{
    // An empty probe is treated like one that gets no answer, and neither leads to a refusal: a
    // folder that does not exist yet passes.
    const std::optional<long> type = probe ? probe(folder) : std::nullopt;
    if (!type)
        return {};
    const std::optional<QString> name = networkFileSystemName(*type);
    if (!name)
        return {};
    return QStringLiteral("The records database cannot be kept in %1: it is on a network file "
                          "system (%2), and SQLite's write-ahead log does not work on a network "
                          "file system. Share records through a lab server instead.")
        .arg(folder, *name);
}

} // namespace filesystemcheck
