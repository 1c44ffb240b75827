#pragma once

#include "standard.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Where a library of standards is kept: a table of revisions that only grows.
// Each revision is a row of its id, revision number, name, time and maker, and
// its whole definition as text (standarddefinition.h); a row is never changed.
class StandardStore {
public:
    enum class Added { Added, AlreadyThere, Conflict, Failed };
    struct AddResult {
        Added outcome = Added::Added;
        std::string error; // for Conflict and Failed
    };

    virtual ~StandardStore() = default;

    // Every revision of every standard, in any order; false with the reason when
    // they cannot be read (a row that cannot be understood is such a reason).
    virtual bool loadAll(std::vector<Standard> &revisions, std::string *error) = 0;

    // Adds one revision. One whose id and revision number are there already is
    // not added again: AlreadyThere when the stored one is the same (a resend is
    // harmless), Conflict when it is another.
    virtual AddResult add(const Standard &standard) = 0;
};

// The store in memory, for tests and until the records database keeps the
// library: rows as the database holds them.
class MemoryStandardStore : public StandardStore {
public:
    struct Row {
        QUuid id;
        int revision = 0;
        std::string name;
        std::int64_t createdAtMs = 0;
        std::string createdBy;
        std::string definition;
    };

    bool loadAll(std::vector<Standard> &revisions, std::string *error) override;
    AddResult add(const Standard &standard) override;

    const std::vector<Row> &rows() const { return m_rows; }
    // A row put in as it stands, as another program might have written it.
    void insertRow(Row row);
    // While set, loading and adding fail with this reason (a database that is gone).
    void setFailure(std::optional<std::string> reason) { m_failure = std::move(reason); }

private:
    std::vector<Row> m_rows;
    std::map<std::pair<QUuid, int>, std::size_t> m_rowOf; // by id and revision
    std::optional<std::string> m_failure;
};
