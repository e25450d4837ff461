#include "schema/DatabaseFacts.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Statement.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The first cell of a pragma's first row as text; empty when it returns no row or fails (a
// pragma that this engine does not know).
QString pragmaText(Connection& db, const QString& pragma) {
    try {
        const ResultSet rows = db.fetch(QStringLiteral("PRAGMA ") + pragma);
        if (rows.rowCount() == 0 || rows.columnCount() == 0)
            return {};
        return rows.text(0, 0);
    } catch (const AppError&) {
        return {};
    }
}

QString autoVacuumText(const QString& value) {
    if (value == QLatin1String("0"))
        return QStringLiteral("0 (NONE)");
    if (value == QLatin1String("1"))
        return QStringLiteral("1 (FULL)");
    if (value == QLatin1String("2"))
        return QStringLiteral("2 (INCREMENTAL)");
    return value;
}

} // namespace

IntegrityProblem integrityProblemFromLine(const QString& line,
                                          const QHash<QString, QString>& indexTables) {
    // The first problem of a database carries a heading line of its own.
    static const QRegularExpression heading(
        QStringLiteral("^\\*\\*\\* in database \\S+ \\*\\*\\*\\n"));
    IntegrityProblem p;
    p.description = line;
    p.description.remove(heading);
    static const QRegularExpression row(QStringLiteral("^(?:row|rowid) (-?\\d+) "));
    if (const QRegularExpressionMatch m = row.match(p.description); m.hasMatch())
        p.row = m.captured(1).toLongLong();
    static const QRegularExpression index(QStringLiteral(" index (.+)$"));
    static const QRegularExpression column(QStringLiteral(" value in (.+)\\.[^.]+$"));
    static const QRegularExpression check(QStringLiteral("constraint failed in (.+)$"));
    if (const QRegularExpressionMatch m = index.match(p.description); m.hasMatch())
        p.table = indexTables.value(m.captured(1).toLower(), m.captured(1));
    else if (const QRegularExpressionMatch c = column.match(p.description); c.hasMatch())
        p.table = c.captured(1);
    else if (const QRegularExpressionMatch k = check.match(p.description); k.hasMatch())
        p.table = k.captured(1);
    return p;
}

QHash<QString, QString> indexTables(Connection& db) {
    QHash<QString, QString> tables;
    const ResultSet indexes =
        db.fetch(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'"));
    for (std::int64_t r = 0; r < indexes.rowCount(); ++r)
        tables.insert(indexes.text(r, 0).toLower(), indexes.text(r, 1));
    return tables;
}

namespace {

// A check that could not run to its end: nothing past the failure was checked.
IntegrityProblem failedCheck(const char* check, const QString& message) {
    IntegrityProblem p;
    p.description = QCoreApplication::translate("DatabaseFacts", "%1 未能执行完：%2")
                        .arg(QLatin1String(check), message);
    return p;
}

} // namespace

QList<IntegrityProblem> integrityProblems(const ResultSet& integrity,
                                          const QHash<QString, QString>& indexTables,
                                          const std::optional<QString>& failure) {
    QList<IntegrityProblem> problems;
    const bool sound = !failure && integrity.rowCount() == 1 && integrity.columnCount() > 0 &&
                       integrity.text(0, 0) == QLatin1String("ok");
    if (sound)
        return problems;
    for (std::int64_t r = 0; r < integrity.rowCount() && integrity.columnCount() > 0; ++r)
        problems << integrityProblemFromLine(integrity.text(r, 0), indexTables);
    if (failure)
        problems << failedCheck("PRAGMA integrity_check", *failure);
    else if (problems.isEmpty())
        problems << failedCheck("PRAGMA integrity_check",
                                QCoreApplication::translate("DatabaseFacts", "没有返回结果"));
    return problems;
}

QList<IntegrityProblem> foreignKeyProblems(const ResultSet& foreign,
                                           const std::optional<QString>& failure) {
    // Columns: the child table, the child row's rowid (NULL without one), the parent table and
    // the foreign key's number.
    QList<IntegrityProblem> problems;
    for (std::int64_t r = 0; r < foreign.rowCount(); ++r) {
        IntegrityProblem p;
        p.table = foreign.text(r, 0);
        if (!foreign.isNull(r, 1))
            p.row = foreign.integer(r, 1);
        p.description =
            QCoreApplication::translate("DatabaseFacts", "外键约束失败：表 %1 中没有被引用的行")
                .arg(foreign.text(r, 2));
        problems << p;
    }
    if (failure)
        problems << failedCheck("PRAGMA foreign_key_check", *failure);
    return problems;
}

namespace {

// The rows `sql` returns until it ends or fails; the failure's message in `failure`.
ResultSet rowsUntilFailure(Connection& db, const QString& sql, std::optional<QString>& failure) {
    ResultSet rows;
    try {
        Statement statement = db.prepare(sql);
        std::vector<ResultColumn> columns;
        for (int c = 0; c < statement.columnCount(); ++c)
            columns.push_back({statement.columnName(c), statement.columnDeclType(c)});
        rows = ResultSet(std::move(columns));
        while (statement.step())
            statement.appendRowTo(rows);
    } catch (const AppError& e) {
        failure = e.message();
    }
    return rows;
}

} // namespace

QList<IntegrityProblem> checkIntegrity(Connection& db) {
    QHash<QString, QString> tables;
    try {
        tables = indexTables(db);
    } catch (const AppError&) {
        // A schema that cannot be read: integrity_check says so itself.
    }
    std::optional<QString> failed;
    QList<IntegrityProblem> problems = integrityProblems(
        rowsUntilFailure(db, QStringLiteral("PRAGMA integrity_check"), failed), tables, failed);
    // Past a failure nothing more is read: the foreign keys are not checked.
    if (failed)
        return problems;
    const ResultSet keys = rowsUntilFailure(db, QStringLiteral("PRAGMA foreign_key_check"), failed);
    return problems + foreignKeyProblems(keys, failed);
}

std::int64_t databaseFileSize(const Connection& db) {
    return QFileInfo(db.database()).size();
}

std::int64_t databaseDiskSize(const Connection& db) {
    return databaseFileSize(db) + QFileInfo(db.database() + QStringLiteral("-wal")).size();
}

QList<DatabaseFact> readDatabaseFacts(Connection& db) {
    // Reading the page count first makes a file that cannot be read fail here, with its message.
    const ResultSet pages = db.fetch(QStringLiteral("PRAGMA page_count"));
    QList<DatabaseFact> facts;
    auto add = [&facts](const QString& name, const QString& value) {
        facts << DatabaseFact{name, value};
    };
    add(QCoreApplication::translate("DatabaseFacts", "路径"),
        QFileInfo(db.database()).absoluteFilePath());
    add(QCoreApplication::translate("DatabaseFacts", "文件大小"),
        QCoreApplication::translate("DatabaseFacts", "%1 字节").arg(databaseFileSize(db)));
    add(QCoreApplication::translate("DatabaseFacts", "页大小"),
        pragmaText(db, QStringLiteral("page_size")));
    add(QCoreApplication::translate("DatabaseFacts", "页数"),
        pages.rowCount() > 0 ? pages.text(0, 0) : QString());
    add(QCoreApplication::translate("DatabaseFacts", "空闲页"),
        pragmaText(db, QStringLiteral("freelist_count")));
    add(QCoreApplication::translate("DatabaseFacts", "编码"),
        pragmaText(db, QStringLiteral("encoding")));
    add(QCoreApplication::translate("DatabaseFacts", "日志模式"),
        pragmaText(db, QStringLiteral("journal_mode")));
    add(QStringLiteral("user_version"), pragmaText(db, QStringLiteral("user_version")));
    add(QStringLiteral("application_id"), pragmaText(db, QStringLiteral("application_id")));
    add(QStringLiteral("auto_vacuum"),
        autoVacuumText(pragmaText(db, QStringLiteral("auto_vacuum"))));
    const ResultSet version = db.fetch(QStringLiteral("SELECT sqlite_version()"));
    add(QCoreApplication::translate("DatabaseFacts", "引擎版本"),
        QStringLiteral("SQLite ") + version.text(0, 0));
    if (const std::optional<CipherSettings> settings = db.cipherSettings()) {
        // The format and every setting of its encryption; never the password or the key.
        for (const auto& [caption, value] : settings->describe())
            add(caption, value);
    } else {
        add(QCoreApplication::translate("DatabaseFacts", "加密格式"),
            QCoreApplication::translate("DatabaseFacts", "未加密"));
    }
    return facts;
}
