#include "connection/Transaction.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"

std::optional<QString> rollBackOnFailure(Connection& db, const std::function<void()>& step) {
    QString dropped;
    try {
        step();
        return std::nullopt;
    } catch (...) {
        dropped = exceptionText();
    }
    db.execute(QStringLiteral("rollback transaction"));
    return dropped;
}

std::optional<QString> runInTransaction(Connection& db, const std::function<void()>& body) {
    db.execute(QStringLiteral("begin transaction"));
    return rollBackOnFailure(db, [&] {
        body();
        db.execute(QStringLiteral("commit transaction"));
    });
}

std::optional<QString> runInTransaction(Connection& db, Query& query, const QString& sql) {
    return runInTransaction(db, [&] {
        query.close();
        query.setSql(sql);
        query.execSql();
    });
}
