/*
 * Answers whether text ends a complete statement by asking a SQLite library loaded at the first
 * call.
 */
#include "connection/StatementEnds.h"

#include "connection/AppError.h"
#include "connection/SqliteLibrary.h"

StatementEnds::StatementEnds(QString libraryFile) : m_libraryFile(std::move(libraryFile)) {}

StatementEnds::~StatementEnds() = default;

bool StatementEnds::operator()(const char* utf8) {
    if (!m_library && !m_missing) {
        try {
            m_library = std::make_unique<SqliteLibrary>(m_libraryFile);
        } catch (const AppError&) {
            // A failed load is remembered, so later calls answer true without trying again.
            m_missing = true;
        }
    }
    return !m_library || m_library->api().complete(utf8) != 0;
}
