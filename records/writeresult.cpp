/*
 * Turns the outcome of one batch into the single line of text shown for it; the status picks the
 * wording and which fields are read.
 */
#include "writeresult.h"

#include <QDateTime>

QString WriteResult::summary() const
{
    switch (status) {
    case Status::Written:
        // With 255 rows of which 12 are new, the remainder is 243 and both counts appear; the
        // short forms need a remainder of 0.
        if (alreadyRecorded() == 0)
            return newCount == 1 ? QStringLiteral("Recorded")
                                 : QStringLiteral("%1 new").arg(newCount);
        return QStringLiteral("%1 new, %2 already recorded").arg(newCount).arg(alreadyRecorded());
    case Status::Waiting:
        return QStringLiteral("Not recorded yet (tried again): %1").arg(problem);
    case Status::AlreadyRecorded:
        return QStringLiteral("Already recorded: this file's content was added as %1 on %2; "
                              "nothing added")
            .arg(earlierName, QDateTime::fromMSecsSinceEpoch(earlierAtMs)
                                  .toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    case Status::NotADataFile:
    case Status::Refused:
        break;
    }
    return QStringLiteral("Not recorded: %1").arg(problem);
}
