// The query tab.
#include "app/MainForm.h"

#include "connection/AppError.h"
#include "connection/Transaction.h"
#include "views/DBNavigator.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

#include <algorithm>
#include <optional>

namespace {

// Shows the outcome line; an error stands out in red.
void showOutcome(QLabel* label, const QString& text, bool error) {
    label->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QString());
    label->setToolTip(text);
    label->setText(text);
}

void showError(QLabel* label, const QString& message) {
    showOutcome(label, QStringLiteral("错误：") + message, true);
}

} // namespace

void TMainF::QueryBySqlClick() {
    // The memo's lines, separated by CR LF.
    QString text = SqlMemo->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    qint64 elapsedMs = 0;
    qint64 changed = -1; // -1: unknown
    std::optional<QString> dropped;
    try {
        // "begin transaction" (a failure escapes), then the statement and "commit transaction"
        // under a guard; a failure there is rolled back and dropped (a failing rollback escapes).
        dropped = runInTransaction(ASD_DB, [&] {
            ASQ_QuerySQL.close();
            ASQ_QuerySQL.setRawSql(false); // the user's text has its markers rewritten
            ASQ_QuerySQL.setSql(text);
            const qint64 before = ASD_DB.totalChanges();
            QElapsedTimer timer;
            timer.start();
            ASQ_QuerySQL.execSql();
            elapsedMs = timer.elapsed();
            changed = ASD_DB.totalChanges() - before;
        });
    } catch (const AppError& e) {
        showError(QueryOutcome, e.message());
        throw;
    }
    if (dropped) {
        showError(QueryOutcome, *dropped);
        return;
    }
    SetDBGridWidth(DBGrid2);
    const QString took = QString::number(elapsedMs);
    if (ASQ_QuerySQL.returnedColumns()) {
        showOutcome(
            QueryOutcome,
            QStringLiteral("返回 %1 行，用时 %2 毫秒").arg(ASQ_QuerySQL.recordCount()).arg(took),
            false);
        return;
    }
    if (changed < 0)
        changed = ASQ_QuerySQL.changes();
    showOutcome(QueryOutcome, QStringLiteral("影响 %1 行，用时 %2 毫秒").arg(changed).arg(took),
                false);
}

void TMainF::updateQueryNavigator() {
    using B = DBNavigator::Button;
    const int rows = DS_QUERY.rowCount();
    const QModelIndex current = DBGrid2->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const bool any = rows > 0 && row >= 0;
    DBNavigator2->setButtonEnabled(B::First, any && row > 0);
    DBNavigator2->setButtonEnabled(B::Prior, any && row > 0);
    DBNavigator2->setButtonEnabled(B::Next, any && row < rows - 1);
    DBNavigator2->setButtonEnabled(B::Last, any && row < rows - 1);
    DBNavigator2->setButtonEnabled(B::Refresh, ASQ_QuerySQL.isOpen());
}

void TMainF::queryNavigatorClicked(int button) {
    const int rows = DS_QUERY.rowCount();
    if (button == DBNavigator::Refresh) {
        // Shows the rows already fetched again; the text is not run again.
        DBGrid2->viewport()->update();
        return;
    }
    if (rows == 0)
        return;
    const QModelIndex current = DBGrid2->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    const int column = current.isValid() ? current.column() : 0;
    int target = row;
    switch (button) {
    case DBNavigator::First:
        target = 0;
        break;
    case DBNavigator::Prior:
        target = row - 1;
        break;
    case DBNavigator::Next:
        target = row + 1;
        break;
    case DBNavigator::Last:
        target = rows - 1;
        break;
    default:
        return;
    }
    target = std::clamp(target, 0, rows - 1);
    DBGrid2->setCurrentIndex(DS_QUERY.index(target, column));
    DBGrid2->scrollTo(DBGrid2->currentIndex());
}
