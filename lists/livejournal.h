#pragma once

#include "journaltext.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <vector>

class QLockFile;

// The live list's journal: each logged row is appended to a file of this
// process's own in the journal folder and synced to the disk before the row
// shows, so that a run that ends without saving or discarding its rows (a
// crash, a kill, a power cut) leaves them for the next start. The file and its
// lock (name + ".lock", held while the file exists) are made with the first
// row and removed once the rows are saved or discarded; a clean end with
// nothing unsaved leaves neither.
class LiveJournal {
public:
    // folder: where journals live (journalFolder() in the program); made when needed.
    explicit LiveJournal(QString folder);
    ~LiveJournal(); // closes the file and keeps it: only remove() deletes it
    LiveJournal(const LiveJournal &) = delete;
    LiveJournal &operator=(const LiveJournal &) = delete;

    // Appends the rows in one write and syncs them to the disk. On failure the
    // file is cut back to its last synced line, the rows wait, and the next
    // call writes them first; false then, with the system's reason.
    bool append(std::span<const journal::Row> rows, QString *problem = nullptr);
    bool append(const journal::Row &row, QString *problem = nullptr)
    {
        return append(std::span(&row, 1), problem);
    }
    // The rows are saved or discarded: the file and its lock go.
    void remove();

    QString folder() const { return m_folder; }
    // This process's journal, whether or not it exists at the moment.
    QString path() const { return m_path; }
    bool exists() const { return m_fd >= 0; }
    // Rows not yet on the disk because a write failed.
    std::size_t waiting() const { return m_waiting.size(); }

private:
    bool create(QString *problem);
    void close();

    QString m_folder;
    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QLockFile> m_lock;
    long long m_synced = 0;   // bytes of whole lines on the disk
    bool m_tailDirty = false; // a failed write's remains lie past m_synced
    int m_rowsWritten = 0;
    std::vector<journal::Row> m_waiting;
};

// The program's journal folder: "journal" in the user's data folder
// (QStandardPaths::AppDataLocation).
QString journalFolder();
