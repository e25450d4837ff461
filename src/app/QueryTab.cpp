#include "app/QueryTab.h"

#include "app/Controls.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Query.h"
#include "connection/Transaction.h"
#include "views/DBNavigator.h"
#include "views/TableGridView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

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

QueryTab::QueryTab(Connection& db, Query& query, LongOperation& operation, Runner run,
                   QWidget* parent)
    : QWidget(parent), m_db(db), ASQ_QuerySQL(query), m_operation(operation), m_run(std::move(run)),
      DS_QUERY(query) {
    setObjectName(QStringLiteral("TabSheet3"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* split = new QSplitter(Qt::Vertical, this);
    SqlMemo = new QPlainTextEdit(split);
    SqlMemo->setObjectName(QStringLiteral("SqlMemo"));
    SqlMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* box = new QGroupBox(split);
    box->setObjectName(QStringLiteral("GroupBox2"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 4, 0, 0);
    auto* bar = new QHBoxLayout;
    using B = DBNavigator::Button;
    DBNavigator2 = new DBNavigator({B::First, B::Prior, B::Next, B::Last, B::Refresh}, box);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    QueryBySql = makeButton("QueryBySql", QStringLiteral("执行"), box);
    QueryBySql->setToolTip(QStringLiteral("执行 (F5, Ctrl+Enter)"));
    bar->addWidget(DBNavigator2);
    bar->addStretch(1);
    bar->addWidget(QueryBySql);
    boxLayout->addLayout(bar);
    DBGrid2 = makeGrid("DBGrid2", box);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Ranges of cells are selected for copying; a click on a row's header selects the row.
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid2->setModel(&DS_QUERY);
    boxLayout->addWidget(DBGrid2, 1);
    QueryOutcome = new QLabel(box);
    QueryOutcome->setObjectName(QStringLiteral("QueryOutcome"));
    QueryOutcome->setTextFormat(Qt::PlainText);
    QueryOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QueryOutcome->setContentsMargins(4, 2, 4, 2);
    boxLayout->addWidget(QueryOutcome);

    // A new result puts the cursor on its first row, as opening a dataset does.
    connect(&DS_QUERY, &QAbstractItemModel::modelReset, this, [this] {
        if (DS_QUERY.rowCount() > 0 && DS_QUERY.columnCount() > 0)
            DBGrid2->setCurrentIndex(DS_QUERY.index(0, 0));
    });
    DBNavigator2->bind(
        DBGrid2,
        [this] {
            const QModelIndex current = DBGrid2->currentIndex();
            return NavigatorState{ASQ_QuerySQL.isOpen(), DS_QUERY.rowCount(),
                                  current.isValid() ? current.row() : -1, false, false};
        },
        [this](NavigatorButton b) {
            // Refresh shows the rows already fetched again; the text is not run again.
            if (b == NavigatorButton::Refresh)
                DBGrid2->viewport()->update();
        });

    connect(QueryBySql, &QPushButton::clicked, this,
            [this] { m_run([this] { QueryBySqlClick(); }); });
    // F5 and Ctrl+Return run the text from anywhere on the tab, like the button.
    auto* execute = new QAction(this);
    execute->setObjectName(QStringLiteral("QueryBySqlShortcut"));
    execute->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_Return),
                           QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    execute->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(execute);
    connect(execute, &QAction::triggered, this, [this] {
        if (QueryBySql->isEnabled())
            m_run([this] { QueryBySqlClick(); });
    });
    split->addWidget(SqlMemo);
    split->addWidget(box);
    split->setSizes({361, 252});
    layout->addWidget(split, 1);
}

void QueryTab::QueryBySqlClick() {
    // The memo's lines, separated by CR LF.
    QString text = SqlMemo->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    qint64 elapsedMs = 0;
    qint64 changed = -1; // -1: unknown
    std::optional<QString> dropped;
    try {
        // "begin transaction" (a failure escapes), then the statement and "commit transaction"
        // under a guard; a failure there is rolled back and dropped (a failing rollback escapes).
        dropped = runInTransaction(m_db, [&] {
            ASQ_QuerySQL.close();
            ASQ_QuerySQL.setRawSql(false); // the user's text has its markers rewritten
            ASQ_QuerySQL.setSql(text);
            const qint64 before = m_db.totalChanges();
            QElapsedTimer timer;
            timer.start();
            ASQ_QuerySQL.execSql();
            elapsedMs = timer.elapsed();
            changed = m_db.totalChanges() - before;
        });
    } catch (const AppError& e) {
        showError(QueryOutcome, e.message());
        throw;
    }
    if (dropped) {
        showError(QueryOutcome, *dropped);
        return;
    }
    capColumnWidths(DBGrid2);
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
