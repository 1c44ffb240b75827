/*
 * Files readings in the records database and reports at the end what became of them. open has to
 * succeed first; keepLive and keepMemory then hand over batches and note each ticket in m_batches,
 * take fills in the answers as they arrive, and finish waits for them and adds them up. Answers
 * are awaited by running an event loop.
 */
#include "recordkeeper.h"

#include "ruletext.h"
#include "standardjudge.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

QString RecordKeeper::tintrixRecordsPath()
{
    // Tintrix's data folder is named after the program, whichever program asks.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Tintrix/records.sqlite"));
}

RecordKeeper::RecordKeeper(Records::Config config, QString port, QString job,
                           const StandardJudge *judge)
    : m_records(std::move(config)), m_port(std::move(port)), m_job(std::move(job)), m_judge(judge)
{
    connect(&m_records, &Records::written, this, &RecordKeeper::take);
}

RecordKeeper::~RecordKeeper() = default;

bool RecordKeeper::open(std::string &problem)
{
    QEventLoop loop;
    // Connected before start so that the signal cannot be missed. If the report is already there
    // when start returns, the loop is not entered, as a quit sent before exec would have no effect
    // and the wait would last the full 20 seconds.
    connect(&m_records, &Records::opened, &loop, &QEventLoop::quit);
    QTimer::singleShot(std::chrono::seconds(20), &loop, &QEventLoop::quit);
    m_records.start();
    if (!m_records.openReport())
        loop.exec();
    const auto &report = m_records.openReport();
    if (!report) {
        problem = "the records database did not answer";
        return false;
    }
    if (!report->ok()) {
        problem = report->problem.toStdString();
        return false;
    }
    // This case still returns true: the new database is usable, and problem carries a notice.
    // Callers must look at problem even on success.
    if (report->outcome == LocalStore::OpenReport::Outcome::StartedAfresh)
        problem = "the records database was damaged (" + report->problem.toStdString() +
                  "); it is kept as " + report->keptAs.toStdString() + ", and a new one started";
    return true;
}

// Fills what live and memory records share; the callers add the origin. The time set here is the
// present one, which keepLive replaces when the reading has its own.
Record RecordKeeper::recordOf(const Reading &reading, const std::string &rowText) const
{
    Record r;
    r.port = m_port;
    r.job = m_job;
    r.reading = reading;
    r.rowText = QString::fromStdString(rowText);
    r.stampNow();
    if (m_judge) {
        const Verdict verdict = m_judge->judge(sampleOf(reading));
        // A reading that could not be judged carries no verdict.
        if (verdict.outcome != Outcome::NotJudged) {
            RecordJudgement j;
            j.standardId = m_judge->standard().id.toString(QUuid::WithoutBraces);
            j.standardRevision = m_judge->standard().revision;
            j.verdict = QString::fromLatin1(outcomeText(verdict.outcome));
            // A negative index means no rule decided, and j.rule then stays empty. Unlike
            // verdictText, this also keeps the rule of a pass if the verdict names one.
            if (verdict.decidingRule >= 0)
                j.rule = QString::fromStdString(
                    ruleText(m_judge->standard().rules[std::size_t(verdict.decidingRule)]));
            r.judgement = j;
        }
    }
    return r;
}

void RecordKeeper::keepLive(const Reading &reading, const std::string &rowText)
{
    Record r = recordOf(reading, rowText);
    r.source.origin = RecordOrigin::Live;
    // Stamped when its 'G' went out, as its row is.
    if (reading.takenAt) {
        const ReadingTime &t = *reading.takenAt;
        // Built without a time zone, so Qt reads it as local time; the offset is taken from that
        // same moment and so follows summer time on the reading's date.
        const QDateTime taken(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
        r.recordedAtMs = taken.toMSecsSinceEpoch();
        r.utcOffsetSeconds = taken.offsetFromUtc();
    }
    // Indexing by the ticket creates an entry without an answer, which finish counts as
    // outstanding. The entry exists only once record has returned, so the answer has to arrive
    // after that for take to find it.
    m_batches[m_records.record({std::move(r)})];
}

void RecordKeeper::keepMemory(const MemoryDownload &download, qint64 takenAtMs)
{
    if (download.readings.empty())
        return;
    std::vector<Record> batch;
    for (std::size_t i = 0; i < download.readings.size(); ++i) {
        // rows is read by the readings' index, so it must have at least as many entries. Record
        // numbers start at 1: index 0 becomes record 1.
        Record r = recordOf(download.readings[i], download.rows[i]);
        r.source.origin = RecordOrigin::Memory;
        r.source.memoryRecord = int(i) + 1;
        r.source.downloadedAtMs = takenAtMs;
        batch.push_back(std::move(r));
    }
    m_batches[m_records.record(std::move(batch))];
}

void RecordKeeper::take(const WriteResult &result)
{
    const auto batch = m_batches.find(result.ticket);
    // A later answer replaces an earlier one, so a batch first reported as waiting can still turn
    // into written. Tickets not in the map are ignored.
    if (batch != m_batches.end())
        batch->second = result;
}

bool RecordKeeper::finish(std::string &summary, std::chrono::milliseconds longest)
{
    // Answered: written, or refused; a batch that waits (a full disk) may still be written.
    const auto settled = [this] {
        for (const auto &[ticket, answer] : m_batches)
            if (!answer || answer->status == WriteResult::Status::Waiting)
                return false;
        return true;
    };
    const QDeadlineTimer deadline(longest);
    while (!settled() && !deadline.hasExpired()) {
        QEventLoop loop;
        // Wakes the loop every 50 ms so that both conditions are tested again even if no answer
        // comes; the wait can therefore run slightly past the deadline. With no batches it is
        // skipped.
        QTimer::singleShot(std::chrono::milliseconds(50), &loop, &QEventLoop::quit);
        loop.exec();
    }
    int written = 0, already = 0;
    std::string problems;
    for (const auto &[ticket, answer] : m_batches) {
        if (answer && answer->status == WriteResult::Status::Written) {
            written += answer->newCount;
            already += answer->alreadyRecorded();
        } else {
            // Reached for a batch refused, still waiting or unanswered. Each one overwrites the
            // text, so the summary names the last problem in the map's order, and any problem
            // makes finish return false.
            problems = answer ? answer->summary().toStdString()
                              : std::string("Not recorded: the records database did not answer");
        }
    }
    summary = "Records: " + std::to_string(written) + " new";
    if (already > 0)
        summary += ", " + std::to_string(already) + " already recorded";
    if (!problems.empty())
        summary += ". " + problems;
    return problems.empty();
}
