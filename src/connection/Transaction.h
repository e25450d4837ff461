#pragma once

#include <QString>

#include <functional>
#include <optional>

class Connection;
class Query;

// The transaction bracket. Runs "begin transaction" (a failure throws), then `body` and
// "commit transaction" under a guard. When anything inside the guard fails, runs "rollback
// transaction" (a failure of the rollback throws) and returns the dropped error's message;
// returns nothing on success.
std::optional<QString> runInTransaction(Connection& db, const std::function<void()>& body);

// The guard of the bracket, for a bracket whose statement ends after the call that starts it (a
// statement of the query tab): runs `step`; when it fails, runs "rollback transaction" (a failure
// of the rollback throws) and returns the dropped error's message.
std::optional<QString> rollBackOnFailure(Connection& db, const std::function<void()>& step);

// The bracket around one statement on `query`: close it, set its text, run it.
std::optional<QString> runInTransaction(Connection& db, Query& query, const QString& sql);
