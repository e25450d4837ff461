#pragma once

#include "compare/DatabaseShape.h"
#include "compare/SchemaCompare.h"
#include "connection/BackgroundWork.h"
#include "connection/ResultSet.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class Connection;
class SqliteDatabase;

// What the rows of one table gave.
struct TableRowCounts {
    QString name;
    QString matchText; // how rows were matched, or why they were not compared
    std::int64_t onlyFirst = 0;
    std::int64_t onlySecond = 0;
    std::int64_t changed = 0;
    std::int64_t same = 0;
    bool compared = false; // the rows were read to their end
    bool differs() const { return onlyFirst + onlySecond + changed > 0; }
};

// One row of a table's differences, as listed on demand.
struct DifferentRow {
    enum class Kind { OnlyFirst, OnlySecond, Changed };
    Kind kind = Kind::Changed;
    std::optional<std::int64_t> rowid; // when rows are matched by rowid
    std::vector<CellValue> first;       // empty for a row only in the second file
    std::vector<CellValue> second;      // empty for a row only in the first file
    std::vector<bool> changed;          // for a changed row: which values differ
};

// A page of a table's differences.
struct DifferencePage {
    QString table;
    QStringList columns; // the values' columns, as the second file names them
    QString matchText;
    std::vector<DifferentRow> rows;
    std::int64_t skipped = 0; // differences before the first row listed
    bool more = false;        // there are differences after the last row listed
};

// Compares the open database (`first`) with another file (`second`), on a thread of its own
// with a read-only handle on each file (keyed as its connection is), in one read transaction
// each, so that the windows stay usable. One task at a time: the comparison of both schemas and
// of every table's rows (counted), a page of one table's differences, or the script that turns
// the first file into the second. Results are taken on the owner's thread while the task runs
// (the counts, table by table) and after it has ended. stop() ends a task at any moment; a
// statement of `first` that must wait for the file's lock stops the task too (yielded()), so
// that the program never waits for itself. Both connections (and their libraries) must outlive
// the object.
class DatabaseCompare {
public:
    DatabaseCompare(Connection& first, Connection& second);
    // Stops a task under way and waits for its thread.
    ~DatabaseCompare();
    DatabaseCompare(const DatabaseCompare&) = delete;
    DatabaseCompare& operator=(const DatabaseCompare&) = delete;

    // Start a task (one under way is stopped first). Connect both connections implicitly;
    // throw AppError when one cannot connect. Failures of the task come from error().
    void startComparison();
    // The differences of `table` after the first `skip`, at most `count` of them.
    void startListing(const QString& table, std::int64_t skip, int count);
    void startScript();

    bool isRunning() const;
    // Stops the task under way as soon as it can. Safe from any thread.
    void stop();
    // True when the task ended because the open database had to be written meanwhile.
    bool yielded() const { return m_yielded; }
    // The task's failure once it has ended; "interrupted" after stop().
    std::optional<QString> error() const;

    struct Progress {
        QString table;       // the table whose rows are read now
        int tablesDone = 0;  // tables whose rows have been read
        int tableCount = 0;  // tables to read
        std::int64_t rows = 0; // rows read from both files so far
    };
    Progress progress() const;

    // What the last comparison found, valid from the moment its schemas are read: both schemas
    // and how they differ (nothing before), and the counts of every table read so far.
    bool hasSchema() const;
    const SchemaComparison& schema() const { return m_comparison; }
    const DatabaseShape& firstShape() const { return m_firstShape; }
    const DatabaseShape& secondShape() const { return m_secondShape; }
    std::vector<TableRowCounts> counts() const;
    // The page a listing found, once it has ended.
    DifferencePage page() const;
    // The script, once its task has ended.
    std::string takeScript();

private:
    enum class Task { Comparison, Listing, Script };
    void start(Task task);
    // Stops the task under way, if any, and waits for its thread.
    void endWork();
    void run(Task task, const BackgroundWork& work, SqliteDatabase& first,
             SqliteDatabase& second);
    void compareAll(const BackgroundWork& work, SqliteDatabase& first, SqliteDatabase& second,
                    DatabaseShape& fa, DatabaseShape& fb, SchemaComparison& comparison);
    void list(SqliteDatabase& first, SqliteDatabase& second, const SchemaComparison& comparison);
    // Waits while the tests hold each table's reading (TestSeam). Throws when stopped.
    static void waitWhileHeld(const BackgroundWork& work);
    void setTable(const QString& table);

    Connection& m_first;
    Connection& m_second;
    std::atomic<bool> m_yielded{false};
    std::atomic<std::int64_t> m_rows{0};
    std::atomic<bool> m_schemaReady{false};

    mutable std::mutex m_mutex; // guards what follows, while a task runs
    QString m_table;
    int m_tablesDone = 0;
    int m_tableCount = 0;
    std::vector<TableRowCounts> m_counts;
    DifferencePage m_page;
    std::string m_script;
    // Written by the comparison before m_schemaReady is set, read-only afterwards.
    DatabaseShape m_firstShape;
    DatabaseShape m_secondShape;
    SchemaComparison m_comparison;
    // The listing asked for.
    QString m_listTable;
    std::int64_t m_listSkip = 0;
    int m_listCount = 0;

    // Declared last: its thread ends before what it writes goes. The pointer changes under
    // m_workMutex, which the yield of the open database's reader takes too.
    std::mutex m_workMutex;
    std::unique_ptr<BackgroundWork> m_work;
};

// Works out the value each column only the second file has gives the first file's rows (its
// default, with the column's type applied as an INSERT applies it), on `engine` (any handle of
// the second file's library). A default that cannot be worked out is taken as unknown.
void resolveDefaults(SqliteDatabase& engine, SchemaComparison& comparison);
