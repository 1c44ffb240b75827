/*
 * Keeps revisions as rows in memory: add writes a standard's definition as text beside its key
 * columns, and loadAll parses every text back. m_rowOf maps id and revision to a place in m_rows,
 * which stays right because rows are only appended.
 */
#include "standardstore.h"

#include "standarddefinition.h"

bool MemoryStandardStore::loadAll(std::vector<Standard> &revisions, std::string *error)
{
    if (m_failure) {
        if (error)
            *error = *m_failure;
        return false;
    }
    std::vector<Standard> read;
    for (const Row &row : m_rows) {
        std::string why;
        auto standard = standardFromDefinition(row.definition, &why);
        // The id and revision inside the text must agree with the row's own columns.
        if (standard && (standard->id != row.id || standard->revision != row.revision))
            why = "its definition belongs to another revision";
        if (!why.empty()) {
            if (error)
                *error = "Revision " + std::to_string(row.revision) + " of \"" + row.name +
                         "\" cannot be read: " + why + ".";
            return false;
        }
        read.push_back(std::move(*standard));
    }
    // Handed over only once every row has been read, so a failure leaves the caller's vector as it
    // was.
    revisions = std::move(read);
    return true;
}

StandardStore::AddResult MemoryStandardStore::add(const Standard &s)
{
    if (m_failure)
        return {Added::Failed, *m_failure};
    const std::string definition = standardDefinition(s);
    if (const auto it = m_rowOf.find({s.id, s.revision}); it != m_rowOf.end()) {
        if (m_rows[it->second].definition == definition)
            return {Added::AlreadyThere, {}};
        return {Added::Conflict, "Revision " + std::to_string(s.revision) + " of \"" + s.name +
                                     "\" is stored already, and differs."};
    }
    insertRow({s.id, s.revision, s.name, s.createdAtMs, s.createdBy, definition});
    return {Added::Added, {}};
}

void MemoryStandardStore::insertRow(Row row)
{
    // The size before the append is the new row's index: 0 for the first row. So this has to come
    // before push_back.
    m_rowOf.try_emplace({row.id, row.revision}, m_rows.size());
    m_rows.push_back(std::move(row));
}
