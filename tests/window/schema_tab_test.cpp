#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>

namespace {

// A window over a file with table t(a, b) of three rows and a view on it.
struct SchemaFixture {
    SchemaFixture() {
        runSql(file, QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT);"
                                    "INSERT INTO t VALUES(1, 'x'), (2, 'y'), (3, 'z');"
                                    "CREATE VIEW big AS SELECT a FROM t WHERE a > 1;"
                                    "CREATE TABLE other(c);"));
        f.openDatabase(file);
        tabs()->setCurrentWidget(f.control<QWidget>("SchemaTab"));
    }
    QTabWidget* tabs() { return f.control<QTabWidget>("PageControl1"); }
    QTreeWidget* objects() { return f.control<QTreeWidget>("SchemaObjects"); }
    // The names listed under the group of `kind` (表, 视图, 索引, 触发器).
    QStringList listed(const QString& kind) {
        for (int g = 0; g < objects()->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = objects()->topLevelItem(g);
            if (!group->text(0).startsWith(kind + QLatin1Char(' ')))
                continue;
            QStringList names;
            for (int c = 0; c < group->childCount(); ++c)
                names << group->child(c)->text(0) +
                             (group->child(c)->text(1).isEmpty()
                                  ? QString()
                                  : QLatin1Char('@') + group->child(c)->text(1));
            return names;
        }
        return {QStringLiteral("<no group>")};
    }
    void selectObject(const QString& name) {
        const QList<QTreeWidgetItem*> found =
            objects()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(found.size() == 1);
        objects()->setCurrentItem(found.first());
    }
    QStringList rows(const QString& sql) { return selectRows(file, sql); }
    WindowFixture f;
    QString file = f.dir.file(QStringLiteral("schema.db"));
};

// The format the highlighting gives the text at `position` of the first line of `pane`.
QTextCharFormat formatAt(QPlainTextEdit* pane, int position) {
    for (const QTextLayout::FormatRange& r : pane->document()->firstBlock().layout()->formats())
        if (r.start <= position && position < r.start + r.length)
            return r.format;
    return {};
}

void pressOk(QDialog& dialog) {
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

} // namespace

class SchemaTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFourthTabListsEveryObjectByKindWithItsSql();
    void aNewIndexShowsItsStatementAndIsUsedByTheQueryPlanner();
    void aNewViewIsCheckedByPreparingItsSelectAndBrowsesItsRows();
    void aDropIsConfirmedByNameAndRefusedWhenAnotherObjectNeedsIt();
    void renamingATableMovesTheTree();
    void theStructureTabListsTheTablesIndexesTriggersAndKeys();
};

void SchemaTabTest::theFourthTabListsEveryObjectByKindWithItsSql() {
    SchemaFixture s;
    runSql(s.file, QStringLiteral("CREATE INDEX t_a ON t(a); CREATE TRIGGER tr AFTER INSERT ON "
                                  "other BEGIN SELECT 1; END;"));
    s.f.trigger("N8");
    s.f.openDatabase(s.file);
    QCOMPARE(s.tabs()->count(), 4);
    QCOMPARE(s.tabs()->tabText(3), QStringLiteral("架构"));
    QCOMPARE(s.tabs()->widget(3)->objectName(), QStringLiteral("SchemaTab"));
    QCOMPARE(s.listed(QStringLiteral("表")),
             (QStringList{QStringLiteral("other"), QStringLiteral("t")}));
    QCOMPARE(s.listed(QStringLiteral("视图")), QStringList{QStringLiteral("big")});
    QCOMPARE(s.listed(QStringLiteral("索引")), QStringList{QStringLiteral("t_a@t")});
    QCOMPARE(s.listed(QStringLiteral("触发器")), QStringList{QStringLiteral("tr@other")});
    s.selectObject(QStringLiteral("t_a"));
    auto* sql = s.f.control<QPlainTextEdit>("SchemaSql");
    QCOMPARE(sql->toPlainText(), QStringLiteral("CREATE INDEX t_a ON t(a)"));
    QVERIFY(sql->isReadOnly());
    // Coloured as the query editor colours the same text: a keyword, and a name that is none.
    auto* editor = s.f.control<QPlainTextEdit>("SqlMemo");
    editor->setPlainText(sql->toPlainText());
    const QTextCharFormat keyword = formatAt(sql, 0);
    QVERIFY(keyword.hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(keyword.foreground(), formatAt(editor, 0).foreground());
    QCOMPARE(keyword.fontWeight(), formatAt(editor, 0).fontWeight());
    QCOMPARE(formatAt(sql, 7).foreground(), keyword.foreground());   // INDEX
    QVERIFY(formatAt(sql, 13).foreground() != keyword.foreground()); // t_a
    QVERIFY(!s.f.isEnabled("RenameTable"));
    QVERIFY(!s.f.isEnabled("BrowseObject"));
    // Closing the database empties the tab.
    s.f.trigger("N8");
    QCOMPARE(s.objects()->topLevelItemCount(), 0);
    QVERIFY(!s.f.isEnabled("NewView"));
}

void SchemaTabTest::aNewIndexShowsItsStatementAndIsUsedByTheQueryPlanner() {
    SchemaFixture s;
    s.selectObject(QStringLiteral("t"));
    QString shown;
    s.f.prompts.answerDialog([&shown](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("IndexName"))->setText(QStringLiteral("t_b"));
        QCOMPARE(dialog.findChild<QComboBox*>(QStringLiteral("IndexTable"))->currentText(),
                 QStringLiteral("t"));
        auto* columns = dialog.findChild<QTableWidget*>(QStringLiteral("IndexColumns"));
        QCOMPARE(columns->rowCount(), 2);
        columns->item(1, 0)->setCheckState(Qt::Checked);
        qobject_cast<QComboBox*>(columns->cellWidget(1, 1))->setCurrentIndex(1);
        dialog.findChild<QCheckBox*>(QStringLiteral("IndexUnique"))->setChecked(true);
        dialog.findChild<QLineEdit*>(QStringLiteral("IndexWhere"))
            ->setText(QStringLiteral("a > 0"));
        shown = dialog.findChild<QPlainTextEdit*>(QStringLiteral("IndexStatement"))->toPlainText();
        pressOk(dialog);
    });
    s.f.click("NewIndex");
    QVERIFY(s.f.prompts.allAnswered());
    QVERIFY(s.f.prompts.errors().isEmpty());
    QCOMPARE(shown, QStringLiteral("CREATE UNIQUE INDEX \"t_b\" ON \"t\"(\"b\" DESC) WHERE a > 0"));
    QCOMPARE(s.listed(QStringLiteral("索引")), QStringList{QStringLiteral("t_b@t")});
    const QStringList plan =
        s.rows(QStringLiteral("EXPLAIN QUERY PLAN SELECT a FROM t WHERE b = 'y' AND a > 0"));
    QVERIFY2(plan.join(QLatin1Char(' ')).contains(QLatin1String("USING INDEX t_b")),
             qPrintable(plan.join(QLatin1Char('\n'))));
    QVERIFY(s.f.main().connection().schemaGeneration() > 0);
}

void SchemaTabTest::aNewViewIsCheckedByPreparingItsSelectAndBrowsesItsRows() {
    SchemaFixture s;
    auto answerView = [&s](const QString& name, const QString& select) {
        s.f.prompts.answerDialog([name, select](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("ViewName"))->setText(name);
            dialog.findChild<QPlainTextEdit*>(QStringLiteral("ViewSelect"))->setPlainText(select);
            pressOk(dialog);
        });
    };
    answerView(QStringLiteral("broken"), QStringLiteral("SELECT nope FROM t"));
    s.f.click("NewView");
    QCOMPARE(s.f.prompts.errors(),
             QStringList{QStringLiteral("SELECT 语句有误：no such column: nope.")});
    QCOMPARE(s.listed(QStringLiteral("视图")), QStringList{QStringLiteral("big")});

    const QString select = QStringLiteral("SELECT a, a * 10 AS ten FROM t WHERE a <> 2 ORDER BY a");
    answerView(QStringLiteral("odd"), select + QStringLiteral(";"));
    s.f.click("NewView");
    QCOMPARE(s.f.prompts.errors().size(), 1);
    QCOMPARE(s.listed(QStringLiteral("视图")),
             (QStringList{QStringLiteral("big"), QStringLiteral("odd")}));
    QCOMPARE(s.rows(QStringLiteral("SELECT * FROM odd")), s.rows(select));

    // The new view is selected: 浏览数据 shows its rows.
    s.f.click("BrowseObject");
    QVERIFY(s.f.waitForOperation());
    QCOMPARE(s.tabs()->currentWidget(), s.tabs()->widget(1));
    QTableView* grid = s.f.grid("DBGrid1");
    QTRY_VERIFY(s.f.main().tableDataset().isComplete()); // the view's rows are copied meanwhile
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("3"));
    QCOMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("30"));
}

void SchemaTabTest::aDropIsConfirmedByNameAndRefusedWhenAnotherObjectNeedsIt() {
    SchemaFixture s;
    s.selectObject(QStringLiteral("t"));
    s.f.click("DropObject");
    QCOMPARE(s.f.prompts.errors(), QStringList{QStringLiteral("无法删除表 t：视图 big 依赖于它.")});
    QVERIFY(s.f.prompts.texts(QStringLiteral("confirm")).isEmpty());
    QCOMPARE(s.rows(QStringLiteral("SELECT count(*) FROM t")), QStringList{QStringLiteral("3")});

    // Cancel keeps it; OK drops it.
    s.selectObject(QStringLiteral("big"));
    s.f.prompts.answerConfirm(false);
    WindowFixture::trigger(s.f.action("DropObjectAction"));
    QCOMPARE(s.f.prompts.texts(QStringLiteral("confirm")),
             QStringList{QStringLiteral("确定要删除视图 big 吗？")});
    QCOMPARE(s.listed(QStringLiteral("视图")), QStringList{QStringLiteral("big")});
    s.f.prompts.answerConfirm(true);
    s.f.click("DropObject");
    QCOMPARE(s.listed(QStringLiteral("视图")), QStringList{});
    QVERIFY(s.rows(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'big'")).isEmpty());

    // With the view gone, the table can go: the tree follows.
    s.selectObject(QStringLiteral("t"));
    s.f.prompts.answerConfirm(true);
    s.f.click("DropObject");
    QCOMPARE(s.f.treeTexts().mid(1), QStringList{QStringLiteral("other")});
    QVERIFY(s.f.prompts.allAnswered());
    QCOMPARE(s.f.prompts.errors().size(), 1);
}

void SchemaTabTest::renamingATableMovesTheTree() {
    SchemaFixture s;
    s.f.selectTable(QStringLiteral("other"));
    s.selectObject(QStringLiteral("other"));
    s.f.prompts.answerDialog([](QDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("NewTableName"));
        QCOMPARE(name->text(), QStringLiteral("other"));
        name->setText(QStringLiteral("新表"));
        pressOk(dialog);
    });
    s.f.click("RenameTable");
    QVERIFY(s.f.prompts.errors().isEmpty());
    QCOMPARE(s.f.treeTexts().mid(1), (QStringList{QStringLiteral("t"), QStringLiteral("新表")}));
    QCOMPARE(s.listed(QStringLiteral("表")),
             (QStringList{QStringLiteral("t"), QStringLiteral("新表")}));
    // The table shown before is gone under its old name: the tabs show none.
    QVERIFY(s.f.main().currentTableName().isEmpty());
    QVERIFY(!s.f.main().tableDataset().isOpen());
    QCOMPARE(s.rows(QStringLiteral("SELECT count(*) FROM \"新表\"")),
             QStringList{QStringLiteral("0")});

    // Another letter case alone is another name too.
    const QStringList rows = s.rows(QStringLiteral("SELECT * FROM t"));
    s.selectObject(QStringLiteral("t"));
    s.f.prompts.answerDialog([](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("NewTableName"))->setText(QStringLiteral("T"));
        pressOk(dialog);
    });
    s.f.click("RenameTable");
    QVERIFY(s.f.prompts.errors().isEmpty());
    QCOMPARE(s.listed(QStringLiteral("表")),
             (QStringList{QStringLiteral("T"), QStringLiteral("新表")}));
    QCOMPARE(s.rows(QStringLiteral("SELECT * FROM T")), rows);
}

void SchemaTabTest::theStructureTabListsTheTablesIndexesTriggersAndKeys() {
    SchemaFixture s;
    runSql(s.file, QStringLiteral("CREATE TABLE kid(pa REFERENCES t(a)); CREATE INDEX t_b ON "
                                  "t(b) WHERE b IS NOT NULL; CREATE TRIGGER t_tr AFTER UPDATE "
                                  "ON t BEGIN SELECT 1; END;"));
    s.f.trigger("N8");
    s.f.openDatabase(s.file);
    s.f.selectTable(QStringLiteral("t"));
    auto* relations = s.f.control<QTreeWidget>("TableRelations");
    QStringList lines;
    for (int g = 0; g < relations->topLevelItemCount(); ++g) {
        lines << relations->topLevelItem(g)->text(0);
        for (int c = 0; c < relations->topLevelItem(g)->childCount(); ++c)
            lines << QStringLiteral("  ") + relations->topLevelItem(g)->child(c)->text(0);
    }
    QCOMPARE(lines, (QStringList{QStringLiteral("索引 (1)"),
                                 QStringLiteral("  t_b (b) WHERE b IS NOT NULL"),
                                 QStringLiteral("触发器 (1)"), QStringLiteral("  t_tr"),
                                 QStringLiteral("外键 (0)"), QStringLiteral("被引用 (1)"),
                                 QStringLiteral("  kid(pa) → a")}));
    s.f.selectTable(QStringLiteral("kid"));
    QCOMPARE(relations->topLevelItem(2)->child(0)->text(0), QStringLiteral("pa → t(a)"));
}

QTEST_MAIN(SchemaTabTest)
#include "schema_tab_test.moc"
