/*
 * Keeps every revision of the standards in memory, in a map ordered by id and then revision, in
 * front of a StandardStore that holds them for good. Lookups and lists are answered from the map
 * alone, which the constructor does not fill: reload() has to run first for stored standards to be
 * found. Additions, revisions and imports all end in store(), which checks the standard, writes it
 * to the store and only then enters it in the map.
 */
#include "standardlibrary.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <iterator>
#include <limits>

// Id, revision, creation time and user are left out, so an edit that only differs in these does
// not count as a change.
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
    std::vector<Standard> read;
    if (!m_store.loadAll(read, error))
        return false;
    // Built aside and swapped in at the end, so a failed load leaves the present map as it was.
    std::map<Key, Standard> revisions;
    for (Standard &s : read) {
        // The key is taken before the standard is moved from; if an id and revision come twice,
        // the later one stays.
        const Key key{s.id, s.revision};
        revisions.insert_or_assign(key, std::move(s));
    }
    m_revisions = std::move(revisions);
    return true;
}

std::vector<Standard> StandardLibrary::revisions() const
{
    std::vector<Standard> all;
    all.reserve(m_revisions.size());
    for (const auto &[key, s] : m_revisions)
        all.push_back(s);
    return all;
}

std::vector<Standard> StandardLibrary::current() const
{
    std::vector<Standard> newest;
    for (auto it = m_revisions.begin(); it != m_revisions.end(); ++it) {
        const auto next = std::next(it);
        // A standard's revisions lie together in rising order, so the last before the id changes
        // is its newest: A1, A2, B1 gives A2 and B1.
        if (next == m_revisions.end() || next->first.id != it->first.id)
            newest.push_back(it->second);
    }
    // Names compared once each, not at every step of the sort.
    std::vector<std::pair<QString, std::size_t>> order;
    order.reserve(newest.size());
    for (std::size_t i = 0; i < newest.size(); ++i)
        order.emplace_back(QString::fromStdString(newest[i].name), i);
    // Stable, so names that differ only in case keep the map's order.
    std::stable_sort(order.begin(), order.end(), [](const auto &x, const auto &y) {
        return x.first.compare(y.first, Qt::CaseInsensitive) < 0;
    });
    std::vector<Standard> sorted;
    sorted.reserve(newest.size());
    for (const auto &[name, i] : order)
        sorted.push_back(std::move(newest[i]));
    return sorted;
}

// The pointer leads into the map: later additions leave it valid, reload() does not.
const Standard *StandardLibrary::find(const QUuid &id, int revision) const
{
    const auto it = m_revisions.find(Key{id, revision});
    return it == m_revisions.end() ? nullptr : &it->second;
}

const Standard *StandardLibrary::newest(const QUuid &id) const
{
    // The first entry past the standard's revisions; the one before it, if it
    // is the standard's, is the newest.
    auto it = m_revisions.lower_bound(Key{id, std::numeric_limits<int>::max()});
    // Met only by a revision numbered with the largest int, since lower_bound stops at an equal
    // key.
    if (it != m_revisions.end() && it->first.id == id)
        return &it->second;
    if (it == m_revisions.begin())
        return nullptr;
    --it;
    return it->first.id == id ? &it->second : nullptr;
}

std::vector<Standard> StandardLibrary::history(const QUuid &id) const
{
    std::vector<Standard> revisions;
    for (auto it = m_revisions.lower_bound(Key{id, std::numeric_limits<int>::min()});
         it != m_revisions.end() && it->first.id == id; ++it)
        revisions.push_back(it->second);
    return revisions;
}

std::size_t StandardLibrary::revisionCount(const QUuid &id) const
{
    std::size_t n = 0;
    for (auto it = m_revisions.lower_bound(Key{id, std::numeric_limits<int>::min()});
         it != m_revisions.end() && it->first.id == id; ++it)
        ++n;
    return n;
}

StandardLibrary::Stored StandardLibrary::store(Standard s)
{
    Stored result;
    if (const auto problem = standardProblem(s)) {
        result.error = *problem;
        return result;
    }
    // The store goes first, so a standard it refuses never appears in the map.
    const StandardStore::AddResult added = m_store.add(s);
    if (added.outcome == StandardStore::Added::Failed ||
        added.outcome == StandardStore::Added::Conflict) {
        result.error = added.error;
        return result;
    }
    // An entry already under this key is left as it is.
    m_revisions.try_emplace(Key{s.id, s.revision}, s);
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
    // Counted from the newest revision, not the one edited: an edit begun on revision 2 while 5 is
    // the newest becomes 6.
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
            // A revision already held is never overwritten, and a problem with one standard does
            // not stop the rest.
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
        // Without keepIdentity each entry gets a fresh id, so three revisions of one standard
        // arrive as three separate standards, each at revision 1.
        const Stored stored = keepIdentity ? store(s) : addNew(s);
        if (stored.standard)
            ++outcome.added;
        else
            outcome.problems.push_back("\"" + s.name + "\": " + stored.error);
    }
    return outcome;
}
