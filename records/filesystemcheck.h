#pragma once

#include <QString>

#include <functional>
#include <optional>

// SQLite's write-ahead log needs the file locks and shared memory of one
// machine; on a network file system it corrupts the database or fails. The
// records database on this PC is therefore refused on one.
namespace filesystemcheck {

// The file system's type of a folder as statfs reports it (f_type), or nullopt
// when it cannot be asked. A seam: tests give a fake type.
using TypeProbe = std::function<std::optional<long>(const QString &folder)>;
std::optional<long> statfsType(const QString &folder);

// The name of a network (or remote) file system type ("NFS", "CIFS/SMB",
// "FUSE (sshfs and the like)", "9P"...), or nullopt for a local one.
std::optional<QString> networkFileSystemName(long type);

// The refusal for a folder on a network file system, or an empty text.
QString networkRefusal(const QString &folder, const TypeProbe &probe = statfsType);

} // namespace filesystemcheck
