#include "compare/DatabaseShape.h"

#include "columns/CreateTableText.h"
#include "columns/SchemaNames.h"
#include "connection/AppError.h"
#include "connection/ResultSet.h"
#include "connection/SqlText.h"
#include "connection/SqliteDatabase.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <utility>

namespace {

ResultSet pragma(SqliteDatabase& db, const char* name, const QString& argument) {
    return db.fetch(QStringLiteral("PRAGMA main.") + QLatin1String(name) + QLatin1Char('(') +
                    quoteIdentifier(argument) + QLatin1Char(')'));
}

bool isInternalName(const QString& name) {
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// The primary key's index (a table without rowid, or a key that is not the rowid) gives the key
// columns in order and the collation each is ordered by.
void readKey(SqliteDatabase& db, TableShape& table) {
    std::vector<std::pair<int, QString>> keyColumns;
    for (const ColumnShape& c : table.columns)
        if (c.keyPosition > 0)
            keyColumns.emplace_back(c.keyPosition, c.name);
    std::sort(keyColumns.begin(), keyColumns.end());
    for (const auto& k : keyColumns)
        table.key << k.second;
    if (table.key.isEmpty())
        return;
    QString keyIndex;
    const ResultSet indexes = pragma(db, "index_list", table.name);
    for (std::int64_t r = 0; r < indexes.rowCount(); ++r)
        if (indexes.text(r, 3) == QLatin1String("pk"))
            keyIndex = indexes.text(r, 1);
    if (keyIndex.isEmpty()) {
        // A rowid table whose key has no index of its own: INTEGER PRIMARY KEY.
        table.keyIsRowid = !table.withoutRowid;
        table.keyCollations.assign(size_t(table.key.size()), Collation::Binary);
        return;
    }
    const ResultSet columns = pragma(db, "index_xinfo", keyIndex);
    // seqno, cid, name, desc, coll, key
    QStringList names;
    for (std::int64_t r = 0; r < columns.rowCount(); ++r) {
        if (columns.integer(r, 5) == 0 || columns.integer(r, 1) < 0)
            continue;
        names << columns.text(r, 2);
        const QString coll = columns.text(r, 4);
        const std::optional<Collation> collation = collationNamed(coll);
        if (!collation)
            table.unreadable =
                QCoreApplication::translate("DatabaseShape", "主键使用排序规则 %1，本程序没有它")
                    .arg(coll);
        table.keyCollations.push_back(collation.value_or(Collation::Binary));
    }
    if (names.size() == table.key.size())
        table.key = names;
    // A rowid table's key may hold NULL unless declared NOT NULL; whether it does is asked
    // of the rows (an index seek for the first key column).
    QStringList nullable;
    for (const ColumnShape& c : table.columns)
        if (c.keyPosition > 0 && !c.notNull && !table.withoutRowid)
            nullable << quoteIdentifier(c.name) + QStringLiteral(" IS NULL");
    if (!nullable.isEmpty() && table.unreadable.isEmpty())
        table.keyHasNull = db.fetch(QStringLiteral("SELECT 1 FROM main.") +
                                    quoteIdentifier(table.name) + QStringLiteral(" WHERE ") +
                                    nullable.join(QStringLiteral(" OR ")) +
                                    QStringLiteral(" LIMIT 1"))
                               .rowCount() > 0;
}

} // namespace

int TableShape::columnIndex(const QString& column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (sameSqlName(columns[i].name, column))
            return int(i);
    return -1;
}

QStringList TableShape::storedColumns() const {
    QStringList names;
    for (const ColumnShape& c : columns)
        if (c.hidden == 0)
            names << c.name;
    return names;
}

const TableShape* DatabaseShape::table(const QString& tableName) const {
    for (const TableShape& t : tables)
        if (sameSqlName(t.name, tableName))
            return &t;
    return nullptr;
}

DatabaseShape readDatabaseShape(SqliteDatabase& db) {
    DatabaseShape shape;
    shape.encodingName = db.scalar(QStringLiteral("PRAGMA main.encoding"));
    if (shape.encodingName.compare(QLatin1String("UTF-16le"), Qt::CaseInsensitive) == 0)
        shape.encoding = TextEncoding16::LittleEndian;
    else if (shape.encodingName.compare(QLatin1String("UTF-16be"), Qt::CaseInsensitive) == 0)
        shape.encoding = TextEncoding16::BigEndian;

    // PRAGMA table_list (SQLite 3.37) tells virtual and shadow tables apart.
    QHash<QString, QString> listedTypes;
    try {
        const ResultSet list = db.fetch(QStringLiteral("PRAGMA main.table_list"));
        for (std::int64_t r = 0; r < list.rowCount(); ++r)
            listedTypes.insert(list.text(r, 1).toLower(), list.text(r, 2));
    } catch (const AppError&) {
        // An older engine: shadow tables are compared as the tables they are.
    }

    const ResultSet master = db.fetch(QStringLiteral(
        "SELECT type, name, tbl_name, sql FROM main.sqlite_master ORDER BY rowid"));
    QStringList virtualTables;
    for (std::int64_t r = 0; r < master.rowCount(); ++r) {
        const QString type = master.text(r, 0);
        SchemaObject object;
        object.name = master.text(r, 1);
        object.table = master.text(r, 2);
        object.sql = master.isNull(r, 3) ? QString() : master.text(r, 3);
        if (type == QLatin1String("table"))
            object.kind = SchemaObject::Kind::Table;
        else if (type == QLatin1String("view"))
            object.kind = SchemaObject::Kind::View;
        else if (type == QLatin1String("index"))
            object.kind = SchemaObject::Kind::Index;
        else if (type == QLatin1String("trigger"))
            object.kind = SchemaObject::Kind::Trigger;
        else
            continue;
        if (object.kind == SchemaObject::Kind::Index && object.sql.isEmpty())
            continue; // made for a constraint: it follows its table
        if (object.kind != SchemaObject::Kind::Table) {
            shape.objects.push_back(object);
            continue;
        }
        TableShape table;
        table.name = object.name;
        table.sql = object.sql;
        const QString listed = listedTypes.value(object.name.toLower());
        if (isInternalName(object.name))
            table.kind = TableShape::Kind::Internal;
        else if (listed == QLatin1String("shadow"))
            table.kind = TableShape::Kind::Shadow;
        else if (listed == QLatin1String("virtual") ||
                 object.sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            table.kind = TableShape::Kind::Virtual;
        if (table.kind == TableShape::Kind::Virtual)
            virtualTables << table.name;
        // Only what the user made is an object of the schema: SQLite's own tables and a virtual
        // table's storage come with what made them.
        if (table.kind == TableShape::Kind::Ordinary || table.kind == TableShape::Kind::Virtual)
            shape.objects.push_back(object);
        if (table.kind != TableShape::Kind::Virtual) {
            const std::optional<CreateTableText> split = splitCreateTable(table.sql);
            table.withoutRowid = split && split->isWithoutRowid();
            table.autoincrement =
                identifiersIn(table.sql).contains(QLatin1String("AUTOINCREMENT"),
                                                  Qt::CaseInsensitive);
            ResultSet info = pragma(db, "table_xinfo", table.name);
            // An engine older than 3.26 knows only table_info, without `hidden`.
            const bool extended = info.rowCount() > 0;
            if (!extended)
                info = pragma(db, "table_info", table.name);
            // cid, name, type, notnull, dflt_value, pk, hidden
            for (std::int64_t c = 0; c < info.rowCount(); ++c) {
                ColumnShape column;
                column.name = info.text(c, 1);
                column.type = info.text(c, 2);
                column.notNull = info.integer(c, 3) != 0;
                if (!info.isNull(c, 4))
                    column.defaultSql = info.text(c, 4);
                column.keyPosition = int(info.integer(c, 5));
                column.hidden = extended ? int(info.integer(c, 6)) : 0;
                table.columns.push_back(column);
            }
            if (!table.withoutRowid) {
                QStringList names;
                for (const ColumnShape& c : table.columns)
                    names << c.name;
                table.rowidName = rowidAlias(names);
            }
            readKey(db, table);
        }
        shape.tables.push_back(std::move(table));
    }
    // A shadow table belongs to the virtual table whose name, with "_", begins its own.
    for (TableShape& t : shape.tables) {
        if (t.kind != TableShape::Kind::Shadow)
            continue;
        for (const QString& v : std::as_const(virtualTables))
            if (t.name.startsWith(v + QLatin1Char('_'), Qt::CaseInsensitive) &&
                v.size() > t.owner.size())
                t.owner = v;
    }
    return shape;
}
