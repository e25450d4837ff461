// The new-table and drop-table commands.
#include "app/MainForm.h"

#include "connection/SqlText.h"
#include "connection/SqliteMessage.h"
#include "connection/SqliteText.h"
#include "connection/Transaction.h"
#include "tabledef/AddTable.h"
#include "ui/Prompts.h"

#include <QDialog>

namespace {

// Runs one statement of the program's own on `query` in the transaction bracket. The text is
// run as written: a colon in a bracketed column name is not a parameter marker. Returns the
// message of a failure that the bracket dropped.
std::optional<QString> runOwnStatement(Connection& db, Query& query, const QString& sql,
                                       int* droppedCode = nullptr) {
    query.setRawSql(true);
    return runInTransaction(db, query, sql, droppedCode);
}

} // namespace

void TMainF::N6Click() {
    if (!AddTableForm || m_prompts.execDialog(*AddTableForm) != QDialog::Accepted)
        return;
    int code = 0;
    const std::optional<QString> dropped =
        runOwnStatement(ASD_DB, ASQ_Create, AddTableForm->CreateSql, &code);
    showStatus(dropped ? explainedMessage(code, *dropped) : QString());
    if (!dropped)
        m_prompts.message(this, tr("Create table %1 sucessful!").arg(AddTableForm->NewTableName));
    RefreshTreeView();
}

void TMainF::N7Click() {
    // The context menu acts on the table last selected, which need not be the node under the
    // mouse: the user confirms the name first.
    if (!m_prompts.confirm(this, tr("Confirm"),
                           tr("Drop table %1?").arg(readableName(CurrentTableName))))
        return;
    int code = 0;
    const std::optional<QString> dropped =
        runOwnStatement(ASD_DB, ASQ_Create,
                        QStringLiteral("drop table ") + quoteIdentifier(CurrentTableName), &code);
    showStatus(dropped ? explainedMessage(code, *dropped) : QString());
    // A lock that another program kept is told in a box, as the other commands do.
    const int primary = code & 0xff;
    if (dropped && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED))
        m_prompts.error(this, errorBoxText(*dropped));
    else if (!dropped)
        m_prompts.message(this, tr("drop table %1 sucessful!").arg(readableName(CurrentTableName)));
    RefreshTreeView();
}
