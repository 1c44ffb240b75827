#pragma once

#include <QString>

#include <memory>

class QLockFile;

// What the live journal and the journals left by earlier runs share: the names
// of the files, and how they are locked and made to last.
namespace journalfile {

constexpr const char *kSuffix = ".journal";
constexpr const char *kLockSuffix = ".lock";
constexpr const char *kDamagedSuffix = ".damaged";

// The system's text for an errno value.
QString systemReason(int error);

// A new or vanished name in the folder lasts a power cut only once the folder
// itself is synced.
void syncFolder(const QString &folder);

// The lock of a journal (its name + ".lock"), stale only when its process is gone.
std::unique_ptr<QLockFile> lockOf(const QString &journal);

} // namespace journalfile
