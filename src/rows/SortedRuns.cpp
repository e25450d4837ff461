#include "rows/SortedRuns.h"

#include "connection/AppError.h"
#include "connection/SqlText.h"
#include "connection/SqliteDatabase.h"
#include "connection/SqliteLibrary.h"
#include "connection/Statement.h"
#include "connection/ValueOrder.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <queue>

namespace {

// One entry of a run: a rowid and its value, the bytes of a text or blob in the chunk it was
// read from.
struct Entry {
    std::int64_t rowid = 0;
    CellView value;
};

// Entries are stored one after another in a chunk: the rowid, the type (1 byte), then an integer,
// or a real (8 bytes), or the length and the bytes of a text or blob. Integers and lengths take
// 1 to 10 bytes (7 bits a byte, the sign folded into the lowest bit), so that small numbers take
// little of the file.
void putNumber(QByteArray& chunk, std::int64_t v) {
    auto u = (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
    while (u >= 0x80) {
        chunk.append(static_cast<char>((u & 0x7f) | 0x80));
        u >>= 7;
    }
    chunk.append(static_cast<char>(u));
}

std::int64_t getNumber(const QByteArray& chunk, qsizetype& pos) {
    std::uint64_t u = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(chunk[pos++]);
        u |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (byte < 0x80)
            break;
    }
    return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
}

void appendEntry(QByteArray& chunk, std::int64_t rowid, const CellView& v) {
    putNumber(chunk, rowid);
    chunk.append(static_cast<char>(v.type));
    switch (v.type) {
    case CellValue::Type::Integer:
        putNumber(chunk, v.integer);
        break;
    case CellValue::Type::Real:
        chunk.append(reinterpret_cast<const char*>(&v.real), sizeof v.real);
        break;
    case CellValue::Type::Text:
    case CellValue::Type::Blob:
        putNumber(chunk, v.bytes.size());
        chunk.append(v.bytes.data(), v.bytes.size());
        break;
    case CellValue::Type::Null:
        break;
    }
}

// Reads the entry at `pos` of `chunk`, moving `pos` past it.
Entry readEntry(const QByteArray& chunk, qsizetype& pos) {
    Entry e;
    e.rowid = getNumber(chunk, pos);
    e.value.type = static_cast<CellValue::Type>(chunk[pos++]);
    switch (e.value.type) {
    case CellValue::Type::Integer:
        e.value.integer = getNumber(chunk, pos);
        break;
    case CellValue::Type::Real:
        std::memcpy(&e.value.real, chunk.constData() + pos, sizeof e.value.real);
        pos += sizeof e.value.real;
        break;
    case CellValue::Type::Text:
    case CellValue::Type::Blob: {
        const auto n = static_cast<qsizetype>(getNumber(chunk, pos));
        e.value.bytes = QByteArrayView(chunk.constData() + pos, n);
        pos += n;
        break;
    }
    case CellValue::Type::Null:
        break;
    }
    return e;
}

// The collation of `table`'s `column` when it is one of SQLite's own and the file's text is
// UTF-8 (as the values are read), or nothing.
std::optional<Collation> builtinCollation(SqliteDatabase& db, const QString& tableName,
                                          const QString& columnName) {
    if (db.scalar(QStringLiteral("PRAGMA encoding")) != QLatin1String("UTF-8"))
        return std::nullopt;
    const std::optional<QString> declared = db.declaredCollation(tableName, columnName);
    if (!declared)
        return std::nullopt;
    return collationNamed(*declared);
}

// The temporary database the runs are kept in, encrypted with a random key that lives only in
// this process; the file goes with it.
class RunStore {
public:
    // A store opened with the library of `db`.
    explicit RunStore(const SqliteDatabase& db)
        : m_file(QDir::tempPath() + QStringLiteral("/sqlite-order-XXXXXX.tmp")) {
        if (!m_file.open())
            throw AppError(QCoreApplication::translate("SortedRuns", "无法创建临时文件 %1")
                               .arg(m_file.fileTemplate()));
        m_db = db.openAnother(m_file.fileName(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // A raw key (x'...'): no key derivation is needed for a key nobody types.
        QByteArray key = QByteArrayLiteral("x'");
        for (int i = 0; i < 4; ++i)
            key += QByteArray::number(QRandomGenerator::system()->generate64(), 16)
                       .rightJustified(16, '0');
        key += '\'';
        m_db->key(key);
        key.fill('\0');
        // Large pages: the cipher's work per page, not per byte, is what costs.
        m_db->run(QStringLiteral("PRAGMA cipher_page_size = 65536"));
        // No journal: the file is thrown away if anything fails.
        m_db->run(QStringLiteral("PRAGMA journal_mode = OFF"));
        m_db->run(QStringLiteral("PRAGMA synchronous = OFF"));
        m_db->run(QStringLiteral("CREATE TABLE chunk(data BLOB)"));
        m_db->beginScratchWrites();
        m_insert.emplace(m_db->prepare(QStringLiteral("INSERT INTO chunk(data) VALUES(?)")));
        m_read.emplace(m_db->prepare(QStringLiteral("SELECT data FROM chunk WHERE rowid = ?")));
    }
    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;

    // Keeps `chunk`; returns its number.
    std::int64_t put(const QByteArray& chunk) {
        m_insert->reset();
        m_insert->bind(1, CellValue::fromBlob(chunk));
        m_insert->step();
        return m_db->lastInsertRowid();
    }
    QByteArray get(std::int64_t number) {
        m_read->reset();
        m_read->bind(1, CellValue::fromInteger(number));
        if (!m_read->step())
            throw AppError(QCoreApplication::translate("SortedRuns", "排序的临时数据缺少第 %1 块")
                               .arg(number));
        const CellView data = m_read->cell(0);
        return data.bytes.toByteArray();
    }

private:
    QTemporaryFile m_file; // declared first: removed after the handle has closed
    std::unique_ptr<SqliteDatabase> m_db;
    std::optional<Statement> m_insert;
    std::optional<Statement> m_read;
};

// A run's chunks, in order.
struct Run {
    std::int64_t firstChunk = 0;
    std::int64_t endChunk = 0;
};

// Where the merge stands in one run.
struct Cursor {
    Run run;
    QByteArray chunk;
    qsizetype pos = 0;
    Entry current;

    // Moves to the next entry; false at the run's end.
    bool next(RunStore& store) {
        while (pos >= chunk.size()) {
            if (run.firstChunk >= run.endChunk)
                return false;
            chunk = store.get(run.firstChunk++);
            pos = 0;
        }
        current = readEntry(chunk, pos);
        return true;
    }
};

[[noreturn]] void interrupted() {
    throw AppError(QStringLiteral("interrupted"));
}

// Steps `stmt` (the rowid, then the value, in the order of the value) to its end, handing
// `tied` the rowids of each run of equal values in rowid order (descending when `descending`),
// with that value.
template <typename Tied>
void readTies(Statement& stmt, Collation collation, bool descending,
              const BackgroundIntegers::Sink& out, Tied tied) {
    std::vector<std::int64_t> rowids;
    CellView value;
    QByteArray valueBytes; // the value's bytes, copied
    auto handOn = [&] {
        if (descending) {
            if (!std::is_sorted(rowids.begin(), rowids.end(), std::greater<>()))
                std::sort(rowids.begin(), rowids.end(), std::greater<>());
        } else if (!std::is_sorted(rowids.begin(), rowids.end())) {
            std::sort(rowids.begin(), rowids.end());
        }
        if (!rowids.empty())
            tied(rowids, value);
        rowids.clear();
    };
    bool first = true;
    while (stmt.step()) {
        if (out.stopping())
            interrupted();
        const CellView v = stmt.cell(1);
        if (first || compareValues(v, value, collation) != 0) {
            handOn();
            value = v;
            valueBytes = v.bytes.toByteArray();
            value.bytes = valueBytes;
            first = false;
        }
        rowids.push_back(stmt.integer(0));
    }
    handOn();
}

CellValue owned(const CellView& v) {
    switch (v.type) {
    case CellValue::Type::Integer:
        return CellValue::fromInteger(v.integer);
    case CellValue::Type::Real:
        return CellValue::fromReal(v.real);
    case CellValue::Type::Text:
        return {CellValue::Type::Text, 0, 0, v.bytes.toByteArray()};
    case CellValue::Type::Blob:
        return CellValue::fromBlob(v.bytes.toByteArray());
    case CellValue::Type::Null:
        break;
    }
    return {};
}

} // namespace

SortedRunSql sortedRunSql(const QString& table, const QString& rowidName, const QString& column,
                          bool descending, const QString& where, std::vector<CellValue> params) {
    const QString way = descending ? QStringLiteral(" DESC") : QString();
    SortedRunSql sql;
    // The inner query walks the table in rowid order; the outer one sorts what it gives by the
    // value alone (the rows of equal values are put in rowid order as they are read).
    sql.run = QStringLiteral("SELECT r, v FROM (SELECT ") + rowidName + QStringLiteral(" AS r, ") +
              quoteIdentifier(column) + QStringLiteral(" AS v FROM ") + quoteIdentifier(table) +
              QStringLiteral(" WHERE ") +
              (where.isEmpty() ? QString() : QLatin1Char('(') + where + QStringLiteral(") AND ")) +
              rowidName + QStringLiteral(" >= ? ORDER BY ") + rowidName +
              QStringLiteral(" LIMIT ?) ORDER BY v") + way;
    sql.params = std::move(params);
    sql.table = table;
    sql.column = column;
    sql.descending = descending;
    return sql;
}

BackgroundIntegers::Work sortedRuns(SortedRunSql sql, int runRows, int chunkBytes,
                                    BackgroundIntegers::Work fallback) {
    return [sql = std::move(sql), runRows, chunkBytes,
            fallback = std::move(fallback)](SqliteDatabase& db, BackgroundIntegers::Sink& out) {
        // Without sqlite3_key the store could not be encrypted.
        const std::optional<Collation> collation =
            db.canKey() ? builtinCollation(db, sql.table, sql.column) : std::nullopt;
        if (!collation) {
            fallback(db, out);
            return;
        }
        std::optional<RunStore> store;
        std::vector<Run> runs;
        QByteArray chunk;
        chunk.reserve(chunkBytes + 1024);
        auto putChunk = [&] {
            if (!store)
                store.emplace(db);
            const std::int64_t number = store->put(chunk);
            if (runs.back().firstChunk == 0)
                runs.back().firstChunk = number;
            runs.back().endChunk = number + 1;
            chunk.resize(0);
        };
        // The runs: rows in rowid order, each run sorted, kept a chunk at a time. A table of one
        // run of a chunk needs no store: its rowids go to the owner once it has been read.
        Statement run = db.prepare(sql.run);
        std::vector<CellValue> params = sql.params;
        params.push_back(CellValue::fromInteger(std::numeric_limits<std::int64_t>::min()));
        params.push_back(CellValue::fromInteger(runRows));
        const size_t after = params.size() - 2;
        bool first = true;
        std::vector<std::int64_t> firstRowids;
        for (;;) {
            run.reset();
            run.bindAll(params);
            runs.push_back({});
            int rows = 0;
            std::int64_t highest = std::numeric_limits<std::int64_t>::min();
            readTies(run, *collation, sql.descending, out,
                     [&](const std::vector<std::int64_t>& rowids, const CellView& value) {
                         for (const std::int64_t rowid : rowids) {
                             highest = std::max(highest, rowid);
                             ++rows;
                             if (first)
                                 firstRowids.push_back(rowid);
                             appendEntry(chunk, rowid, value);
                             if (chunk.size() >= chunkBytes)
                                 putChunk();
                         }
                     });
            const bool last = rows < runRows || highest == std::numeric_limits<std::int64_t>::max();
            if (first && last && !store) {
                for (const std::int64_t rowid : firstRowids)
                    out.push(rowid);
                return;
            }
            first = false;
            firstRowids = {};
            if (!chunk.isEmpty())
                putChunk();
            if (last)
                break;
            params[after] = CellValue::fromInteger(highest + 1);
        }
        // The merge: the least entry of every run in a heap, the rowid breaking ties.
        const int way = sql.descending ? -1 : 1;
        std::vector<Cursor> cursors;
        cursors.reserve(runs.size());
        for (const Run& r : runs)
            if (r.endChunk > r.firstChunk)
                cursors.push_back({r, {}, 0, {}});
        auto later = [&](size_t a, size_t b) {
            const Entry& x = cursors[a].current;
            const Entry& y = cursors[b].current;
            const int c = compareValues(x.value, y.value, *collation);
            if (c != 0)
                return c * way > 0;
            return (x.rowid > y.rowid) == (way > 0);
        };
        std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
        for (size_t i = 0; i < cursors.size(); ++i)
            if (cursors[i].next(*store))
                heap.push(i);
        while (!heap.empty()) {
            if (out.stopping())
                interrupted();
            const size_t i = heap.top();
            heap.pop();
            out.push(cursors[i].current.rowid);
            if (cursors[i].next(*store))
                heap.push(i);
        }
    };
}

BackgroundIntegers::Work rowidOrderedTies(TiedOrderSql sql, BackgroundIntegers::Work fallback) {
    return [sql = std::move(sql), fallback = std::move(fallback)](SqliteDatabase& db,
                                                                  BackgroundIntegers::Sink& out) {
        const std::optional<Collation> collation = builtinCollation(db, sql.table, sql.column);
        if (!collation) {
            fallback(db, out);
            return;
        }
        Statement stmt = db.prepare(sql.byValue);
        stmt.bindAll(sql.params);
        readTies(stmt, *collation, sql.descending, out,
                 [&out](const std::vector<std::int64_t>& rowids, const CellView&) {
                     for (const std::int64_t rowid : rowids)
                         out.push(rowid);
                 });
    };
}

BackgroundIntegers::Work firstRowsByValue(TiedOrderSql sql, int rows,
                                          BackgroundIntegers::Work fallback) {
    return [sql = std::move(sql), rows,
            fallback = std::move(fallback)](SqliteDatabase& db, BackgroundIntegers::Sink& out) {
        const std::optional<Collation> collation = builtinCollation(db, sql.table, sql.column);
        if (!collation) {
            fallback(db, out);
            return;
        }
        Statement stmt = db.prepare(sql.byValue);
        std::vector<CellValue> params = sql.params;
        params.push_back(CellValue::fromInteger(rows));
        stmt.bindAll(params);
        std::vector<std::vector<std::int64_t>> runs;
        CellValue lastValue;
        int read = 0;
        readTies(stmt, *collation, sql.descending, out,
                 [&](const std::vector<std::int64_t>& rowids, const CellView& value) {
                     runs.push_back(rowids);
                     read += static_cast<int>(rowids.size());
                     lastValue = owned(value);
                 });
        // The limit may have cut the rows of the last value: they go, unless they are all there
        // is, when they are read again by rowid.
        if (read == rows && runs.size() > 1) {
            runs.pop_back();
        } else if (read == rows) {
            runs.clear();
            Statement ofValue = db.prepare(sql.ofValue);
            params = sql.params;
            params.push_back(lastValue);
            params.push_back(CellValue::fromInteger(rows));
            ofValue.bindAll(params);
            runs.emplace_back();
            while (ofValue.step())
                runs.back().push_back(ofValue.integer(0));
        }
        for (const std::vector<std::int64_t>& run : runs)
            for (const std::int64_t rowid : run)
                out.push(rowid);
    };
}
