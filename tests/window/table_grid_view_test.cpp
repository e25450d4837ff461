#include "support/TempDir.h"
#include "rows/TableDataset.h"
#include "grid/TableGridModel.h"
#include "grid/TableGridView.h"

#include <QScrollBar>
#include <QSet>
#include <QTest>

namespace {

// Records which rows of the table the view asked for.
class CountingModel : public TableGridModel {
public:
    using TableGridModel::TableGridModel;
    QVariant data(const QModelIndex& index, int role) const override {
        rowsAsked.insert(sourceRow(index.row()));
        return TableGridModel::data(index, role);
    }
    mutable QSet<std::int64_t> rowsAsked;
};

} // namespace

class TableGridViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ctrlEndReachesTheLastRowReadingOnlyVisibleRows();
};

void TableGridViewTest::ctrlEndReachesTheLastRowReadingOnlyVisibleRows() {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("big.sqb"));
    runSql(file,
           QStringLiteral(
               "CREATE TABLE big(id INTEGER PRIMARY KEY, name VARCHAR(20), note TEXT);"
               "INSERT INTO big SELECT x, 'name' || x, 'n' FROM (WITH RECURSIVE c(x) AS "
               "(SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000) SELECT x FROM c);"));
    Connection db;
    db.setDatabase(file);
    TableDataset dataset(db);
    CountingModel model(dataset);
    TableGridView view;
    view.setTableModel(&model);
    view.resize(700, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    dataset.setTableName(QStringLiteral("big"));
    dataset.open();
    QCoreApplication::processEvents();
    model.rowsAsked.clear();
    // While the rows are still being counted, Ctrl+End waits for the count's end.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTRY_VERIFY(dataset.isComplete());
    QCoreApplication::processEvents();
    QCOMPARE(dataset.currentRow(), 199999);
    QCOMPARE(view.currentSourceRow(), 199999);
    QCOMPARE(model.data(view.currentIndex(), Qt::DisplayRole).toString(),
             QStringLiteral("200000"));
    view.repaint();
    QVERIFY(model.rowsAsked.contains(199999));
    QVERIFY2(model.rowsAsked.size() < 100,
             qPrintable(QString::number(model.rowsAsked.size()) + QStringLiteral(" rows read")));
    // What is held stays small: the index and a few blocks of rows.
    QVERIFY2(dataset.memoryUsage() < 8 * 1024 * 1024,
             qPrintable(QString::number(dataset.memoryUsage())));
}

QTEST_MAIN(TableGridViewTest)
#include "table_grid_view_test.moc"
