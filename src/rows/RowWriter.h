#pragma once

#include "connection/ResultSet.h"
#include "connection/Statement.h"
#include "rows/RowKey.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ChangeHistory;
class Connection;

// Writes one row of a table: the checked UPDATE and DELETE (the row matched by its key, a rowid or
// a table without rowid's primary key values, and by every loaded value, inside a savepoint that is
// kept only when exactly one row changed) and the INSERT. The dataset keeps the edit's state; this
// class only writes.
class RowWriter {
public:
    // What a checked write found.
    enum class Outcome {
        Written, // exactly one row changed
        Changed, // the row is there but no longer holds the loaded values; nothing written
        Gone,    // no row has the key any more; nothing written
    };
    // A value to write into a column. A blob column's value, a blob, or text holding a NUL
    // character goes as a parameter; others as literals. A blob of kSlicedValueBytes or more is
    // written without a copy: the statement writes zeroblob(size), then the bytes go into the
    // row in slices (writeValueInSlices()) inside the row's savepoint, the window's events
    // running between them; a stop there rolls the row back and throws stoppedText(). A text
    // that long goes so too into a UTF-8 database, its room made as CAST(zeroblob(size) AS
    // TEXT) (which SQLite fills with zeros in memory while the statement runs).
    struct Cell {
        QString column;
        CellValue value;
        bool blobColumn = false;
    };
    // A loaded value the stored row must still hold.
    struct Loaded {
        QString column;
        CellValue value;
    };

    // `rowidName` is how statements name the rowid (an alias column or "rowid", quoted). For a
    // table without rowid, `keyColumns` are its primary key's columns in key order: its rows are
    // named by their values, and large values go as parameters (a row without rowid cannot be
    // written in slices). A large value written in slices goes into the recording of `history`
    // under way too (the triggers that record the row do not see it).
    RowWriter(Connection& db, QString table, QString rowidName, QStringList keyColumns = {},
              ChangeHistory* history = nullptr);

    // UPDATE of the row `key` whose other columns hold `loaded` (nothing matches when `loaded`
    // is nullopt: the row is gone from the source). Throws AppError with SQLite's message, or
    // "该操作会修改 N 行而不是一行，…" (rolled back) when more than one row would change.
    Outcome update(const RowKey& key, const std::vector<Cell>& sets,
                   const std::optional<std::vector<Loaded>>& loaded);
    // DELETE of the row, checked as update() is. Throws as update().
    Outcome remove(const RowKey& key, const std::optional<std::vector<Loaded>>& loaded);
    // INSERT of `values` (DEFAULT VALUES when empty). Returns the new row's key: its rowid, or
    // its primary key's values as stored. Throws AppError with SQLite's message.
    RowKey insert(const std::vector<Cell>& values);
    // The key of the row the last update() wrote, as stored: a table without rowid's key values
    // after the update (which may have changed them); the key given for a table with rowids.
    const RowKey& writtenKey() const { return m_writtenKey; }

    // The checked UPDATE and the INSERT of many rows, as a paste writes them: each statement
    // prepared once for its columns and kept by the writer, the values bound as parameters that
    // store what the literals of update() and insert() store. No savepoint of its own (an UPDATE
    // by rowid changes its row or none, and the caller's transaction takes back the rest) and no
    // value in slices. Throw as update() and insert().
    Outcome updatePrepared(const RowKey& key, const std::vector<Cell>& sets,
                           const std::vector<Loaded>& loaded);
    void insertPrepared(const std::vector<Cell>& values);

    // The columns whose values the last update() or insert() wrote in slices: each now holds
    // exactly the bytes given for it (its type as SQLite keeps it), so a read-back may take the
    // bytes from the cell given instead of reading them again.
    const std::vector<QString>& writtenInSlices() const { return m_writtenInSlices; }

    // The message of a write stopped between the slices of a large value.
    static QString stoppedText() {
        return QCoreApplication::translate("RowWriter", "已停止写入，行未改变");
    }

private:
    // A large value written after its statement, into the row's column.
    struct Sliced {
        QString column;
        QByteArray bytes;
    };
    QString valueSql(const Cell& cell, std::vector<CellValue>& params,
                     std::vector<Sliced>* sliced) const;
    // Writes the large values into row `rowid`; throws stoppedText() when stopped.
    void writeSliced(std::int64_t rowid, const std::vector<Sliced>& sliced);
    // " WHERE <the key matches>", its values appended to `params`.
    QString whereKey(const RowKey& key, std::vector<CellValue>& params) const;
    // " RETURNING k1, k2" for a table without rowid; empty for one with rowids.
    QString returningKey() const;
    static QString matchSql(const std::vector<Loaded>* loaded, std::vector<CellValue>& params);
    Outcome writeChecked(const RowKey& key, const QString& sql,
                         const std::vector<CellValue>& params,
                         const std::vector<Sliced>& sliced = {});
    // After a checked write that changed nothing: whether the row is still there.
    Outcome missedRow(const RowKey& key);
    // The value a literal of valueSql() stores, as a parameter.
    static CellValue boundValue(const Cell& cell);
    // The statement of `sql`, prepared the first time it is asked for.
    Statement& prepared(const QString& sql);

    Connection& m_db;
    QString m_table;
    QString m_rowidName;
    QStringList m_keyColumns; // a table without rowid: its primary key's columns
    ChangeHistory* m_history;
    std::vector<QString> m_writtenInSlices;
    RowKey m_writtenKey;
    std::vector<std::pair<QString, std::unique_ptr<Statement>>> m_prepared;
};
