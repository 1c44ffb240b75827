#pragma once

#include "standard.h"
#include "standardstore.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The library of standards: every revision of every standard, kept in a store.
// A standard is never edited in place; an edit is stored as its next revision,
// and the newest revision of each standard is its current one. Older revisions
// stay, so that every verdict can name the revision it was made with.
class StandardLibrary {
public:
    using Now = std::function<std::int64_t()>; // UTC, milliseconds since 1970

    // `user` is recorded as the maker of what is added; `now` gives the time.
    StandardLibrary(StandardStore &store, std::string user, Now now = currentTimeMs);

    // Reads every revision from the store; on failure the library stays as it
    // was and `error` says why.
    bool reload(std::string *error = nullptr);

    // Every revision: by standard, oldest revision first.
    std::vector<Standard> revisions() const;
    // The current revision of each standard, by name (case ignored).
    std::vector<Standard> current() const;
    // One revision, or nullptr; valid until the library next changes.
    const Standard *find(const QUuid &id, int revision) const;
    const Standard *newest(const QUuid &id) const;
    // Every revision of one standard, oldest first; and how many there are.
    std::vector<Standard> history(const QUuid &id) const;
    std::size_t revisionCount(const QUuid &id) const;

    struct Stored {
        std::optional<Standard> standard; // as stored
        bool unchanged = false;           // an edit that changed nothing: nothing stored
        std::string error;
    };
    // A new standard: a new id, revision 1, made now by the user.
    Stored addNew(Standard standard);
    // An edit of a stored standard (its id): stored as the next revision, made
    // now by the user. An edit that changes nothing is not stored.
    Stored addRevision(Standard edited);

    struct ImportOutcome {
        int added = 0;
        int alreadyThere = 0;
        std::vector<std::string> problems; // one line each, for the user
    };
    // Standards read from a file. With `keepIdentity` (a file Tintrix wrote) each
    // revision keeps its id, number, time and maker: one that is stored already
    // is skipped, one that differs from the stored revision of the same number is
    // left out and reported. Otherwise (another program's file) each becomes a
    // new standard, revision 1, made now by the user.
    ImportOutcome import(const std::vector<Standard> &standards, bool keepIdentity);

    static std::int64_t currentTimeMs();

private:
    Stored store(Standard standard);

    StandardStore &m_store;
    std::string m_user;
    Now m_now;
    // By id, then revision: a standard's revisions lie side by side, newest last.
    struct Key {
        QUuid id;
        int revision;
        friend bool operator<(const Key &x, const Key &y)
        {
            return x.id != y.id ? x.id < y.id : x.revision < y.revision;
        }
    };
    std::map<Key, Standard> m_revisions;
};

// Whether two standards define the same thing: name, target, values and rules
// (identity, time and maker aside).
bool sameDefinition(const Standard &a, const Standard &b);
