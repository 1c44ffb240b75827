#pragma once

#include <QString>

// Why a database did not do what was asked, sorted by what the caller does
// about it.
struct StoreProblem {
    enum class Kind {
        None,
        Busy,     // another program held the database past the wait: try again
        DiskFull, // no room on the disk: try again once there is
        Io,       // the system refused a read or write: try again
        Damaged,  // the file is not a database, or a damaged one
        Refused,  // the database cannot be used (network file system, newer version...)
        Other,
    };
    Kind kind = Kind::None;
    QString message; // for the user: what failed and the system's reason

    explicit operator bool() const { return kind != Kind::None; }
    // Worth trying the same write again later, with the same records.
    bool passing() const
    {
        return kind == Kind::Busy || kind == Kind::DiskFull || kind == Kind::Io;
    }
};
