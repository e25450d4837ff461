// Statements with parameters on the query tab: the values are asked in the QueryParameters
// dialog (a name used twice once, the last values offered again) and bound, never spliced into
// the text; a value that does not read as its type keeps the statement from running.
#include "support/DialogScripts.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// One row to fill in: `type` is the text of an entry in the row's combo box, `value` the text of
// its value cell.
struct Typed {
    QString type;
    QString value;
};

// A dialog script: checks the parameters asked, sets the rows' types and values, presses OK.
// `asked` gets the names and the values the dialog offered, `error` what it said.
DialogScript fillParameters(QStringList* asked, QStringList* offered, QList<Typed> rows,
                            QString* error = nullptr) {
    // The pointers are captured by value, so the variables behind them must live until the dialog
    // has been answered. A failed check returns from this function alone, leaving OK unpressed.
    return [=](QDialog& dialog) {
        QCOMPARE(dialog.objectName(), QStringLiteral("QueryParameters"));
        auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("QueryParameterValues"));
        QVERIFY(grid);
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("参数"));
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("类型"));
        QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("值"));
        for (int r = 0; r < grid->rowCount(); ++r) {
            // What the row offers is recorded before it is changed below; the other way round the
            // test would read back its own input.
            auto* type = qobject_cast<QComboBox*>(grid->cellWidget(r, 1));
            *asked << grid->item(r, 0)->text();
            *offered << type->currentText() + QLatin1Char('=') + grid->item(r, 2)->text();
            // Parameters beyond the given rows keep what the dialog offered, and rows beyond the
            // parameters are ignored.
            if (r < rows.size()) {
                type->setCurrentText(rows[r].type);
                grid->item(r, 2)->setText(rows[r].value);
            }
        }
        // The error label is read after this click, because pressing OK is what makes the dialog
        // judge the values.
        WindowFixture::click(dialog.findChild<QPushButton*>(QStringLiteral("QueryParametersOk")));
        if (error)
            *error = dialog.findChild<QLabel*>(QStringLiteral("QueryParametersError"))->text();
    };
}

} // namespace

class QueryParametersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void valuesAreBoundByNameAndOfferedAgain();
    void aValueThatIsNotItsTypeRunsNothing();
    void aScriptAsksEachNameOnceForAllItsStatements();

private:
    std::unique_ptr<WindowFixture> f;
    QString file;
    // Reads the first row alone. With no rows the index is invalid and each column gives an empty
    // string, so an empty result differs from the expected cells.
    QStringList resultRow() {
        QStringList cells;
        const QAbstractItemModel* m = f->grid("DBGrid2")->model();
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(0, c).data(Qt::DisplayRole).toString();
        return cells;
    }
    QString outcome() { return f->control<QLabel>("QueryOutcome")->text(); }
};

void QueryParametersTest::init() {
    f = std::make_unique<WindowFixture>();
    file = f->dir.file(QStringLiteral("params.sqb"));
    // The doubled quote is SQL's way to write one quote, so the stored name is it's, the value the
    // first test binds.
    runSql(file, QStringLiteral("CREATE TABLE p(id INTEGER, name VARCHAR(20));"
                                "INSERT INTO p VALUES(1, 'it''s'), (2, 'b');"));
    f->openDatabase(file);
}

// An answer left in the queue means a dialog that was expected never came, so it fails the test
// just as an unexpected prompt does. If a check fails, the fixture stays until init replaces it.
void QueryParametersTest::cleanup() {
    QVERIFY(f->prompts.unexpected.isEmpty());
    QVERIFY(f->prompts.allAnswered());
    f.reset();
}

// SQLite numbers parameters in order of appearance: :v takes 1 and keeps it at its second use, the
// bare ? becomes 2 and is shown as ?2, and @b takes 3.
void QueryParametersTest::valuesAreBoundByNameAndOfferedAgain() {
    // :v twice, a bare ? (number 2), a blob; a marker inside a string is text.
    const QString sql = QStringLiteral(
        "SELECT (SELECT count(*) FROM p WHERE name = :v) AS n, :v || '|' AS same, typeof(?) AS t, "
        "hex(@b) AS h, typeof(@b) AS tb, ':notone' AS s");
    QStringList asked, offered;
    // The rows answer the three parameters in that order. The blob text may hold a space and small
    // letters: "00 ff10" gives the three bytes 00 FF 10.
    f->prompts.answerDialog(
        fillParameters(&asked, &offered,
                       {{QStringLiteral("文本"), QStringLiteral("it's")},
                        {QStringLiteral("NULL"), QString()},
                        {QStringLiteral("十六进制 blob"), QStringLiteral("00 ff10")}}));
    f->runQuery(sql);
    QCOMPARE(asked,
             (QStringList{QStringLiteral(":v"), QStringLiteral("?2"), QStringLiteral("@b")}));
    // Nothing has been entered yet in this window, so each parameter starts as text with an empty
    // value.
    QCOMPARE(offered, (QStringList{QStringLiteral("文本="), QStringLiteral("文本="),
                                   QStringLiteral("文本=")}));
    // The quote of the value is the value's: it matched the row, as bound, not spliced.
    QCOMPARE(resultRow(), (QStringList{QStringLiteral("1"), QStringLiteral("it's|"),
                                       QStringLiteral("null"), QStringLiteral("00FF10"),
                                       QStringLiteral("blob"), QStringLiteral(":notone")}));
    // The editor still holds the statement with its markers; the values went in beside the text.
    QCOMPARE(f->control<QWidget>("SqlMemo")->property("plainText").toString(), sql);

    // Run again: the last values are offered; an integer this time.
    asked.clear();
    offered.clear();
    f->prompts.answerDialog(
        fillParameters(&asked, &offered, {{QStringLiteral("整数"), QStringLiteral(" 2 ")}}));
    // " 2 " with spaces around it reads as the integer 2, so id = :v finds the row named b and
    // typeof gives integer. Bound as text, typeof would say text.
    f->runQuery(QStringLiteral("SELECT name, typeof(:v) FROM p WHERE id = :v"));
    // One offer for two uses of :v, holding the type and value of the first run.
    QCOMPARE(offered, QStringList{QStringLiteral("文本=it's")});
    QCOMPARE(resultRow(), (QStringList{QStringLiteral("b"), QStringLiteral("integer")}));
}

void QueryParametersTest::aValueThatIsNotItsTypeRunsNothing() {
    // Three ways to miss the type: an integer left empty, a real with a comma for its point, and a
    // blob with an odd number of hex digits.
    for (const Typed& bad : {Typed{QStringLiteral("整数"), QString()},
                             Typed{QStringLiteral("实数"), QStringLiteral("1,5")},
                             Typed{QStringLiteral("十六进制 blob"), QStringLiteral("abc")}}) {
        QStringList asked, offered;
        QString error;
        f->prompts.answerDialog(fillParameters(&asked, &offered, {bad}, &error));
        f->runQuery(QStringLiteral("DELETE FROM p WHERE id = :id"));
        QVERIFY2(error.startsWith(QStringLiteral("参数 :id：")), qPrintable(error));
        // The outcome line reads the same as after a cancelled dialog, and the two rows counted
        // below show that the DELETE did not run.
        QCOMPARE(outcome(), QStringLiteral("已取消：没有执行任何语句"));
        QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM p")),
                 QStringList{QStringLiteral("2")});
    }
    // Cancel runs nothing either.
    f->prompts.answerDialog([](QDialog& dialog) { dialog.reject(); });
    f->runQuery(QStringLiteral("DELETE FROM p WHERE id = :id"));
    QCOMPARE(outcome(), QStringLiteral("已取消：没有执行任何语句"));
    QCOMPARE(selectRows(file, QStringLiteral("SELECT count(*) FROM p")),
             QStringList{QStringLiteral("2")});
}

// :id stands in both statements and $name in the first alone, so two rows are asked. The SELECT
// finds the inserted row only if its :id got the same 7.
void QueryParametersTest::aScriptAsksEachNameOnceForAllItsStatements() {
    QStringList asked, offered;
    f->prompts.answerDialog(fillParameters(&asked, &offered,
                                           {{QStringLiteral("整数"), QStringLiteral("7")},
                                            {QStringLiteral("文本"), QStringLiteral("g")}}));
    f->control<QWidget>("SqlMemo")->setProperty(
        "plainText", QStringLiteral("INSERT INTO p VALUES(:id, $name);\n"
                                    "SELECT name FROM p WHERE id = :id;"));
    f->click("QueryRunAll");
    QVERIFY(f->waitForOperation());
    QCOMPARE(asked, (QStringList{QStringLiteral(":id"), QStringLiteral("$name")}));
    QCOMPARE(resultRow(), QStringList{QStringLiteral("g")});
    QCOMPARE(selectRows(file, QStringLiteral("SELECT name FROM p WHERE id = 7")),
             QStringList{QStringLiteral("g")});
}

QTEST_MAIN(QueryParametersTest)
#include "query_parameters_test.moc"
