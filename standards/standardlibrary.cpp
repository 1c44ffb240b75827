#include "standardlibrary.h"

#include <QDateTime>
#include <QString>

#include <algorithm>

namespace {

void sortRevisions(std::vector<Standard> &revisions)
{
    std::sort(revisions.begin(), revisions.end(), [](const Standard &x, const Standard &y) {
        return x.id != y.id ? x.id < y.id : x.revision < y.revision;
    });
}

} // namespace

bool sameDefinition(const Standard &x, const Standard &y)
{
    return x.name == y.name && x.L == y.L && x.a == y.a && x.b == y.b &&
           x.otherValues == y.otherValues && x.rules == y.rules;
}

StandardLibrary::StandardLibrary(StandardStore &store, std::string user, Now now)
    : m_store(store), m_user(std::move(user)), m_now(std::move(now))
{
}

std::int64_t StandardLibrary::currentTimeMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool StandardLibrary::reload(std::string *error)
{
    std::vector<Standard> revisions;
    if (!m_store.loadAll(revisions, error))
        return false;
    sortRevisions(revisions);
    m_revisions = std::move(revisions);
    return true;
}

std::vector<Standard> StandardLibrary::current() const
{
    std::vector<Standard> newest;
    for (std::size_t i = 0; i < m_revisions.size(); ++i)
        if (i + 1 == m_revisions.size() || m_revisions[i + 1].id != m_revisions[i].id)
            newest.push_back(m_revisions[i]);
    std::stable_sort(newest.begin(), newest.end(), [](const Standard &x, const Standard &y) {
        return QString::fromStdString(x.name).compare(QString::fromStdString(y.name),
                                                      Qt::CaseInsensitive) < 0;
    });
    return newest;
}

const Standard *StandardLibrary::find(const QUuid &id, int revision) const
{
    for (const Standard &s : m_revisions)
        if (s.id == id && s.revision == revision)
            return &s;
    return nullptr;
}

const Standard *StandardLibrary::newest(const QUuid &id) const
{
    const Standard *found = nullptr;
    for (const Standard &s : m_revisions)
        if (s.id == id)
            found = &s; // sorted: the last one is the newest
    return found;
}

std::vector<Standard> StandardLibrary::history(const QUuid &id) const
{
    std::vector<Standard> revisions;
    for (const Standard &s : m_revisions)
        if (s.id == id)
            revisions.push_back(s);
    return revisions;
}

StandardLibrary::Stored StandardLibrary::store(Standard s)
{
    Stored result;
    if (const auto problem = standardProblem(s)) {
        result.error = *problem;
        return result;
    }
    const StandardStore::AddResult added = m_store.add(s);
    if (added.outcome == StandardStore::Added::Failed ||
        added.outcome == StandardStore::Added::Conflict) {
        result.error = added.error;
        return result;
    }
    if (!find(s.id, s.revision)) {
        m_revisions.push_back(s);
        sortRevisions(m_revisions);
    }
    result.standard = std::move(s);
    return result;
}

StandardLibrary::Stored StandardLibrary::addNew(Standard s)
{
    s.id = QUuid::createUuid();
    s.revision = 1;
    s.createdAtMs = m_now();
    s.createdBy = m_user;
    return store(std::move(s));
}

StandardLibrary::Stored StandardLibrary::addRevision(Standard edited)
{
    const Standard *base = newest(edited.id);
    if (!base) {
        Stored result;
        result.error = "The standard \"" + edited.name + "\" is not in the library.";
        return result;
    }
    if (sameDefinition(*base, edited)) {
        Stored result;
        result.unchanged = true;
        result.standard = *base;
        return result;
    }
    edited.revision = base->revision + 1;
    edited.createdAtMs = m_now();
    edited.createdBy = m_user;
    return store(std::move(edited));
}

StandardLibrary::ImportOutcome StandardLibrary::import(const std::vector<Standard> &standards,
                                                       bool keepIdentity)
{
    ImportOutcome outcome;
    for (const Standard &s : standards) {
        if (keepIdentity) {
            if (const Standard *there = find(s.id, s.revision)) {
                if (*there == s)
                    ++outcome.alreadyThere;
                else
                    outcome.problems.push_back("Revision " + std::to_string(s.revision) + " of \"" +
                                               s.name +
                                               "\" is in the library already, and differs: "
                                               "it was left out.");
                continue;
            }
        }
        const Stored stored = keepIdentity ? store(s) : addNew(s);
        if (stored.standard)
            ++outcome.added;
        else
            outcome.problems.push_back("\"" + s.name + "\": " + stored.error);
    }
    return outcome;
}
