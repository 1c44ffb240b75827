#pragma once

#include "journaltext.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QLockFile;

// Journals in a folder whose runs are over (their lock is free or stale), for
// the start-up question. Each found journal stays locked until this object
// goes, so that no other start offers it as well. A journal is never deleted
// while anything in it is unread:
// - one that cannot be read at all is renamed at once (its name + ".damaged")
//   and listed in damaged();
// - one with damaged lines offers the rows of its intact lines, and remove()
//   renames it in the same way instead of deleting it (keptAside());
// - one written by a newer version of the program is neither read nor touched
//   (newer());
// - one without rows or damage (its first write was cut short) is deleted.
class LeftJournals {
public:
    struct Damaged {
        QString keptAs;  // the new name, or the old one when renaming failed
        QString problem; // why it cannot be read, or which of its lines cannot
    };
    struct Newer {
        QString path;
        int version = 0; // of its live log format
    };

    // ownJournal: this process's journal, never counted as left over.
    LeftJournals(const QString &folder, const QString &ownJournal = {});
    ~LeftJournals();
    LeftJournals(const LeftJournals &) = delete;
    LeftJournals &operator=(const LeftJournals &) = delete;

    // Every row, the oldest journal's first.
    const std::vector<journal::Row> &rows() const { return m_rows; }
    // The earliest and the latest moment a row was logged (its journal's start
    // where a row has no date).
    std::optional<ReadingTime> firstTime() const { return m_first; }
    std::optional<ReadingTime> lastTime() const { return m_last; }
    // Damaged lines of the journals whose rows are offered, all together.
    int damagedLines() const { return m_damagedLines; }
    const std::vector<Damaged> &damaged() const { return m_damaged; }
    const std::vector<Newer> &newer() const { return m_newer; }
    // Journals of runs that have ended whose locks could not be cleared (the disk
    // is full, say): neither read nor touched, they wait for a later start.
    const QStringList &unclaimed() const { return m_unclaimed; }
    QStringList paths() const;

    // The rows were put back (and journaled again) or discarded: the journals go,
    // those with damaged lines aside under a new name (keptAside()). The names
    // that could neither be deleted nor kept aside, with the reason.
    QStringList remove();
    const std::vector<Damaged> &keptAside() const { return m_keptAside; }

private:
    // Renames a journal to its name + ".damaged" (or the next free such name);
    // false with the reason in `failure` when it cannot.
    static bool rename(const QString &path, QString &keptAs, QString &failure);
    void keepAside(const QString &path, const QString &problem);

    struct Found {
        QString path;
        std::unique_ptr<QLockFile> lock;
        QString damage; // its damaged lines, described; empty when whole
    };
    std::vector<Found> m_found;
    std::vector<journal::Row> m_rows;
    std::optional<ReadingTime> m_first, m_last;
    int m_damagedLines = 0;
    std::vector<Damaged> m_damaged;
    std::vector<Damaged> m_keptAside;
    std::vector<Newer> m_newer;
    QStringList m_unclaimed;
};
