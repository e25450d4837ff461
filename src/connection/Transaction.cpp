#include "connection/Transaction.h"

#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"

#include <exception>

std::optional<QString> runInTransaction(Connection& db, const std::function<void()>& body) {
    db.execute(QStringLiteral("begin transaction"));
    QString dropped;
    try {
        body();
        db.execute(QStringLiteral("commit transaction"));
        return std::nullopt;
    } catch (const AppError& e) {
        dropped = e.message();
    } catch (const std::exception& e) {
        dropped = QString::fromUtf8(e.what());
    }
    db.execute(QStringLiteral("rollback transaction"));
    return dropped;
}

std::optional<QString> runInTransaction(Connection& db, Query& query, const QString& sql) {
    return runInTransaction(db, [&] {
        query.close();
        query.setSql(sql);
        query.execSql();
    });
}
