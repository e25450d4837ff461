// The history of changes to rows: what one action wrote is recorded by temporary triggers into a
// store of its own, and undone or redone checked against what the rows hold now.
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "rows/ChangeHistory.h"
#include "rows/ChangeReplay.h"
#include "rows/TableDataset.h"
#include "rows/TablePaste.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using Direction = ChangeReplayJob::Direction;
using State = ChangeReplayJob::State;

// Gives each test a file of its own with table t and a dataset whose writes go into history. A
// test changes rows through ds or an explicit Recording, replays the entries with a job, and
// compares the rows read back from the file with lists taken earlier.
class ChangeHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = dir.file(QStringLiteral("h.sqb"));
        // Values of every type, where a column's affinity would turn them into others.
        runSql(file,
               QStringLiteral(
                   "CREATE TABLE t(id INTEGER PRIMARY KEY, name VARCHAR(20) UNIQUE, n NUMERIC, "
                   "b BLOB);"
                   "INSERT INTO t VALUES(1, 'a', 1, X'00FF');"
                   "INSERT INTO t VALUES(2, 'b', 2.5, NULL);"
                   "INSERT INTO t VALUES(3, '007', '007x', 'text in a blob column');"));
        db.setDatabase(file);
        ds.setHistory(&history);
        ds.setTableName(QStringLiteral("t"));
        ds.open();
        // The state undoAndRedo expects after its undo, so that helper suits only tests in which a
        // single entry accounts for every change to t.
        before = rows();
    }
    // Every row of t as stored: rowid, then each value's type and literal.
    QStringList rows(const QString& table = QStringLiteral("t")) {
        // The types and literals tell apart what plain text would not, such as the number 7 and
        // the text '7', or NULL and an empty text. The rowid shows whether a row came back in its
        // old place.
        return selectRows(file, QStringLiteral("SELECT rowid, typeof(id), quote(id), "
                                               "typeof(name), quote(name), typeof(n), quote(n), "
                                               "typeof(b), quote(b) FROM ") +
                                    table + QStringLiteral(" ORDER BY rowid"));
    }
    // Replays `count` entries to their end; the job's state.
    State replay(Direction direction, size_t count = 1, QString* error = nullptr) {
        ChangeReplayJob job(history, direction, count);
        job.runToEnd();
        if (error)
            *error = job.error();
        return job.state();
    }
    // Needs a history with exactly one done entry, as the count must go to 0 and back to 1. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void undoAndRedo(const QStringList& after) {
        ASSERT_EQ(replay(Direction::Undo), State::Done);
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(history.doneCount(), 0u);
        ASSERT_EQ(replay(Direction::Redo), State::Done);
        EXPECT_EQ(rows(), after);
        EXPECT_EQ(history.doneCount(), 1u);
    }
    // The temporary tables and triggers of the connection.
    QStringList tempObjects() {
        // Asked through db, since temporary objects are visible only to the connection that
        // created them.
        const ResultSet r = db.fetch(
            QStringLiteral("SELECT type || '|' || name FROM sqlite_temp_master ORDER BY name"));
        QStringList out;
        for (std::int64_t i = 0; i < r.rowCount(); ++i)
            out << r.text(i, 0);
        return out;
    }
    // Runs `sql` on another connection to the file, as another program would.
    void elsewhere(const QString& sql) { runSql(file, sql); }

    // The order of these members matters: history and ds are built from db, so db comes before
    // them. Destruction runs the other way, so ds goes before the history it points to, and both
    // go before db.
    TempDir dir;
    QString file;
    Connection db;
    ChangeHistory history{db};
    TableDataset ds{db};
    QStringList before;
};

TEST_F(ChangeHistoryTest, APostedEditIsUndoneAndRedoneExactly) {
    // Rows are counted from 0 here and from 1 in the entry's text, so row 2 is named as the third.
    ds.setCellText(2, 1, QStringLiteral("c"));
    ds.setCellText(2, 2, QStringLiteral("12"));
    ds.post();
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.nextUndo()->text, QStringLiteral("修改第 3 行的 2 列"));
    EXPECT_EQ(history.nextUndo()->rows, 1);
    // The argument is read before the helper starts, so it holds the rows as they are after the
    // edit.
    undoAndRedo(rows());
}

TEST_F(ChangeHistoryTest, AnInsertedRowIsUndoneAndRedoneWithItsRowid) {
    ds.insertRow(TableDataset::InsertAt::End);
    // Index 3 is the new fourth row. Its id is not set, so SQLite picks the rowid, and the redo
    // has to bring back that same one.
    ds.setCellText(3, 1, QStringLiteral("new"));
    ds.post();
    EXPECT_EQ(history.nextUndo()->text, QStringLiteral("插入第 4 行"));
    const QStringList after = rows();
    ASSERT_EQ(after.size(), 4);
    undoAndRedo(after);
}

TEST_F(ChangeHistoryTest, ADeletedRowComesBackWithItsRowidAndEveryValue) {
    // The first row holds a blob with a zero byte, which would not survive being carried as plain
    // text.
    ds.setCurrentRow(0);
    ASSERT_TRUE(ds.deleteCurrentRow([] { return true; }));
    EXPECT_EQ(history.nextUndo()->text, QStringLiteral("删除第 1 行"));
    undoAndRedo(rows());
}

// The three ranges name only rows 0 and 2: row 2 appears twice and rows 3 to 5 do not exist. So
// the callback has to be asked about 2 rows, and one row of three is left.
TEST_F(ChangeHistoryTest, SeveralDeletedRowsAreOneEntry) {
    // Ranges in any order, overlapping.
    EXPECT_EQ(ds.deleteRows({{2, 2}, {0, 0}, {2, 5}}, [](std::int64_t n) { return n == 2; }), 2);
    EXPECT_EQ(ds.rowCount(), 1);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.nextUndo()->text, QStringLiteral("删除 2 行"));
    undoAndRedo(rows());
}

TEST_F(ChangeHistoryTest, SeveralRowsAreDeletedOnlyWhenNoneChangedElsewhere) {
    for (std::int64_t row = 0; row < 3; ++row) // shown, as the user saw them
        ds.displayText(row, 1);
    // The changed row is the last of the three, so a delete that checked row by row would have
    // removed two before meeting it. Three rows left in the file show that none was.
    elsewhere(QStringLiteral("UPDATE t SET n = 7 WHERE id = 3"));
    EXPECT_THROW(ds.deleteRows({{0, 2}}, [](std::int64_t) { return true; }), AppError);
    EXPECT_EQ(rows().size(), 3);
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(ds.rowCount(), 3);
}

// Pasting three rows at row 1 of a three-row table overwrites the last two and adds one. The
// changes and the insert still make one entry, which counts 3 rows.
TEST_F(ChangeHistoryTest, APasteIsOneEntryUndoneAndRedoneWhole) {
    pasteIntoTable(ds, db, 1, 1,
                   {{QStringLiteral("x"), QStringLiteral("5")},
                    {QStringLiteral("y"), QStringLiteral("6")},
                    {QStringLiteral("z"), QStringLiteral("7")}});
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.nextUndo()->text, QStringLiteral("粘贴 3 行 × 2 列"));
    EXPECT_EQ(history.nextUndo()->rows, 3);
    undoAndRedo(rows());
}

TEST_F(ChangeHistoryTest, ARefusedPasteLeavesNoEntry) {
    EXPECT_THROW(pasteIntoTable(ds, db, 0, 1, {{QStringLiteral("q")}, {QStringLiteral("007")}}),
                 AppError); // row 3 holds 007: UNIQUE
    EXPECT_TRUE(history.entries().empty());
    // A paste that throws must also end its recording and drop its store and triggers; triggers
    // left behind would go on firing for later writes to t.
    EXPECT_FALSE(history.isRecording());
    EXPECT_EQ(tempObjects(), QStringList());
}

TEST_F(ChangeHistoryTest, AnUndoIsRefusedWhenAnotherProgramChangedTheRowAndWritesNothing) {
    ds.setCellText(0, 1, QStringLiteral("mine"));
    ds.post();
    // The other program changes n while the entry changed only name. The undo is refused all the
    // same, so a row is compared beyond the columns the entry wrote.
    elsewhere(QStringLiteral("UPDATE t SET n = 99 WHERE id = 1"));
    const QStringList changed = rows();
    QString error;
    EXPECT_EQ(replay(Direction::Undo, 1, &error), State::Refused);
    EXPECT_EQ(error,
              QStringLiteral("无法撤销“修改第 1 行“name”列”：表 t 的行（rowid = 1）在这项更改"
                             "之后又被修改过（其他程序、触发器或查询），未写入任何内容"));
    EXPECT_EQ(rows(), changed);
    // A refused undo leaves the entry done, so it can be tried again.
    EXPECT_EQ(history.doneCount(), 1u);
}

TEST_F(ChangeHistoryTest, AnUndoOfSeveralRowsWritesNoneOfThemWhenOneChanged) {
    pasteIntoTable(ds, db, 0, 1, {{QStringLiteral("p")}, {QStringLiteral("q")}});
    elsewhere(QStringLiteral("DELETE FROM t WHERE id = 1")); // undone last of the two
    const QStringList changed = rows();
    QString error;
    EXPECT_EQ(replay(Direction::Undo, 1, &error), State::Refused);
    EXPECT_TRUE(error.contains(QStringLiteral("已被删除"))) << error.toStdString();
    // Row 2 is dealt with before the missing row 1, so this also shows that nothing written for
    // row 2 stays.
    EXPECT_EQ(rows(), changed);
}

TEST_F(ChangeHistoryTest, ARedoIsCheckedAsAnUndoIs) {
    ds.setCellText(1, 1, QStringLiteral("mine"));
    ds.post();
    ASSERT_EQ(replay(Direction::Undo), State::Done);
    // The undo left 'b' in this row, and the redo expects to find that. The entry stays undone
    // after the refusal, hence the count of 0 below.
    elsewhere(QStringLiteral("UPDATE t SET name = 'theirs' WHERE id = 2"));
    QString error;
    EXPECT_EQ(replay(Direction::Redo, 1, &error), State::Refused);
    EXPECT_TRUE(error.startsWith(QStringLiteral("无法重做"))) << error.toStdString();
    EXPECT_EQ(history.doneCount(), 0u);
}

TEST_F(ChangeHistoryTest, AnUndoAfterTheTableColumnsChangedIsRefused) {
    ds.setCellText(0, 1, QStringLiteral("mine"));
    ds.post();
    // The new column leaves the recorded values of row 1 as they were; the changed list of columns
    // is enough for a refusal.
    elsewhere(QStringLiteral("ALTER TABLE t ADD COLUMN extra"));
    QString error;
    EXPECT_EQ(replay(Direction::Undo, 1, &error), State::Refused);
    EXPECT_EQ(error, QStringLiteral("无法撤销“修改第 1 行“name”列”：表 t 的列在这项更改之后已改变，"
                                    "它不能再撤销"));
}

TEST_F(ChangeHistoryTest, AnUndoThatAConstraintRefusesRollsBackAndSaysWhy) {
    ds.setCurrentRow(0);
    ASSERT_TRUE(ds.deleteCurrentRow([] { return true; }));
    // Rowid 1 is still free, so nothing stands in the way of the deleted row until its name meets
    // the UNIQUE constraint. The message must then give both SQLite's reason and the rollback.
    elsewhere(QStringLiteral("INSERT INTO t(id, name) VALUES(9, 'a')")); // a's name is taken
    const QStringList changed = rows();
    QString error;
    EXPECT_EQ(replay(Direction::Undo, 1, &error), State::Refused);
    EXPECT_TRUE(error.contains(QStringLiteral("UNIQUE constraint failed: t.name")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("已全部回滚"))) << error.toStdString();
    EXPECT_EQ(rows(), changed);
}

TEST_F(ChangeHistoryTest, AnUndoIsRefusedByAConstraintThatWouldReplaceAnotherRow) {
    // ON CONFLICT REPLACE would delete the row that took the value, unseen by the history.
    runSql(db, QStringLiteral("CREATE TABLE u(id INTEGER PRIMARY KEY, name TEXT UNIQUE ON CONFLICT "
                              "REPLACE);"
                              "INSERT INTO u VALUES(1, 'a'), (2, 'b');"));
    {
        // Recorded by hand, because ds is open on t and not on u. The inner block ends the
        // recording before the other program writes.
        ChangeHistory::Recording r(&history, QStringLiteral("u"), ChangeEntry::Kind::DeleteRow);
        runSql(db, QStringLiteral("DELETE FROM u WHERE id = 1"));
        r.commit(QStringLiteral("u"), 1);
    }
    elsewhere(QStringLiteral("INSERT INTO u VALUES(9, 'a')"));
    const QString all = QStringLiteral("SELECT * FROM u ORDER BY id");
    const QStringList changed = selectRows(file, all);
    QString error;
    // An ordinary insert of the old row would succeed here and silently delete row 9. The undo has
    // to make the conflict an error instead, and row 9 must still be there afterwards.
    EXPECT_EQ(replay(Direction::Undo, 1, &error), State::Refused);
    EXPECT_TRUE(error.contains(QStringLiteral("UNIQUE constraint failed: u.name")))
        << error.toStdString();
    EXPECT_EQ(selectRows(file, all), changed);
}

TEST_F(ChangeHistoryTest, AnUndoOfADeletedRowWhoseRowidIsTakenIsRefused) {
    ds.setCurrentRow(2);
    ASSERT_TRUE(ds.deleteCurrentRow([] { return true; }));
    // The name differs from the deleted row's '007', so only the rowid is in conflict and not the
    // UNIQUE column.
    elsewhere(QStringLiteral("INSERT INTO t(id, name) VALUES(3, 'other')"));
    QString error;
    EXPECT_EQ(replay(Direction::Undo, 1, &error), State::Refused);
    EXPECT_TRUE(error.contains(QStringLiteral("已被另一行占用"))) << error.toStdString();
}

TEST_F(ChangeHistoryTest, SeveralEntriesAreUndoneNewestFirstInOneTransaction) {
    ds.setCellText(0, 1, QStringLiteral("one"));
    ds.post();
    const QStringList afterFirst = rows();
    ds.setCellText(0, 1, QStringLiteral("two"));
    ds.post();
    ds.setCurrentRow(1);
    ASSERT_TRUE(ds.deleteCurrentRow([] { return true; }));
    const QStringList after = rows();
    ASSERT_EQ(history.entries().size(), 3u);
    // Takes back the delete first and then the edit from “one” to “two”, which leaves the first
    // entry done. Both edits touch the same row, so in the other order the older one would not
    // find the value it wrote.
    ASSERT_EQ(replay(Direction::Undo, 2), State::Done);
    EXPECT_EQ(rows(), afterFirst);
    EXPECT_EQ(history.doneCount(), 1u);
    ASSERT_EQ(replay(Direction::Redo, 2), State::Done);
    EXPECT_EQ(rows(), after);
}

TEST_F(ChangeHistoryTest, AChangeAfterAnUndoDropsWhatCouldBeRedone) {
    ds.setCellText(0, 1, QStringLiteral("one"));
    ds.post();
    ASSERT_EQ(replay(Direction::Undo), State::Done);
    ds.setCellText(1, 1, QStringLiteral("two"));
    ds.post();
    // The undone entry is gone, so the list holds 1 entry and not 2.
    EXPECT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.nextRedo(), nullptr);
    // The store of the change kept, and no trigger left.
    EXPECT_EQ(tempObjects(), QStringList{QStringLiteral("table|") + history.entries()[0].store});
}

TEST_F(ChangeHistoryTest, TheOldestEntriesGoBeyondTheLimit) {
    // The first number is the most entries kept; the second is high enough to play no part in this
    // test.
    history.setLimits({2, std::int64_t(1) << 30});
    for (const char* name : {"x1", "x2", "x3"}) {
        ds.setCellText(0, 1, QLatin1String(name));
        ds.post();
    }
    ASSERT_EQ(history.entries().size(), 2u);
    EXPECT_EQ(history.droppedCount(), 1);
    // Goes back from x3 over x2 to x1 and no further: the entry that turned 'a' into x1 is the one
    // dropped.
    ASSERT_EQ(replay(Direction::Undo, 2), State::Done);
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT name FROM t WHERE id = 1")),
              QStringList{QStringLiteral("x1")});
    // With nothing left to undo, making the job already throws; there is no job that ends without
    // having done anything.
    EXPECT_THROW(ChangeReplayJob(history, Direction::Undo, 1), AppError);
}

TEST_F(ChangeHistoryTest, ALargeValueWrittenInSlicesIsRecordedWhole) {
    // 3 * 1024 * 1024 + 5 = 3145733 bytes. The odd 5 leaves a short last slice for any slice size
    // that divides a megabyte, and the final bytes, 76 in hex for 'v', show that it was written.
    const QByteArray big(3 * 1024 * 1024 + 5, 'v');
    ds.setCellValue(1, 3, CellValue::fromBlob(big));
    ds.post();
    const QStringList after =
        selectRows(file, QStringLiteral("SELECT length(b), hex(substr(b, -2)) "
                                        "FROM t WHERE id = 2"));
    EXPECT_EQ(after, QStringList{QStringLiteral("3145733|7676")});
    undoAndRedo(rows());
}

TEST_F(ChangeHistoryTest, ATableWithoutRowidIsAddressedByItsPrimaryKey) {
    runSql(db, QStringLiteral("CREATE TABLE w(a TEXT, b INT, v, PRIMARY KEY(b, a)) WITHOUT ROWID;"
                              "INSERT INTO w VALUES('x', 1, 'one'), ('y', 2, 'two')"));
    const QString all = QStringLiteral("SELECT a, b, v FROM w ORDER BY b");
    const QStringList start = selectRows(file, all);
    {
        ChangeHistory::Recording r(&history, QStringLiteral("w"), ChangeEntry::Kind::EditRow);
        // The update changes b, a part of the key, so the undo has to find the row as b = 5 and
        // give it back b = 1. A delete and an insert in the same entry cover the other two kinds
        // of change.
        runSql(db, QStringLiteral("UPDATE w SET b = 5, v = 'moved' WHERE a = 'x';"
                                  "DELETE FROM w WHERE a = 'y';"
                                  "INSERT INTO w VALUES('z', 3, 'three')"));
        r.commit(QStringLiteral("w"), 3);
    }
    const QStringList after = selectRows(file, all);
    ASSERT_EQ(replay(Direction::Undo), State::Done);
    EXPECT_EQ(selectRows(file, all), start);
    ASSERT_EQ(replay(Direction::Redo), State::Done);
    EXPECT_EQ(selectRows(file, all), after);
}

TEST_F(ChangeHistoryTest, TheTablesOwnTriggersAreReplayedAsRecordedNotFiredAgain) {
    // A trigger that writes the changed row again (a stamp), one that sets an inserted row's, and
    // one that writes another table.
    runSql(db,
           QStringLiteral(
               "CREATE TABLE s(id INTEGER PRIMARY KEY, name TEXT, stamp INT DEFAULT 0);"
               "CREATE TABLE log(m);"
               "CREATE TRIGGER s_stamp AFTER UPDATE OF name ON s "
               "BEGIN UPDATE s SET stamp = stamp + 1 WHERE id = new.id; END;"
               "CREATE TRIGGER s_new AFTER INSERT ON s "
               "BEGIN UPDATE s SET stamp = 100 WHERE id = new.id; END;"
               "CREATE TRIGGER s_log AFTER DELETE ON s BEGIN INSERT INTO log VALUES(old.name); END;"
               "INSERT INTO s(id, name) VALUES(1, 'a'); UPDATE s SET stamp = 0;"));
    const QString all = QStringLiteral("SELECT * FROM s UNION ALL SELECT 'log', m, NULL FROM log");
    // The insert in the setup made s_new stamp row 1 with 100; the setup's last statement brought
    // it back to 0, so the recording starts from 0.
    const QStringList start = selectRows(file, all);
    {
        ChangeHistory::Recording r(&history, QStringLiteral("s"), ChangeEntry::Kind::Paste);
        runSql(db, QStringLiteral("UPDATE s SET name = 'b' WHERE id = 1;"
                                  "INSERT INTO s(id, name) VALUES(2, 'c')"));
        r.commit(QStringLiteral("s"), 2);
    }
    const QStringList after = selectRows(file, all);
    // The change of name adds 1 to the stamp 0. The new row gets 100 from s_new and stays there,
    // because that trigger updates stamp only and s_stamp listens to name.
    ASSERT_EQ(after, (QStringList{QStringLiteral("1|b|1"), QStringLiteral("2|c|100")}));
    QString error;
    ASSERT_EQ(replay(Direction::Undo, 1, &error), State::Done) << error.toStdString();
    // The query reads log as well: had s_log fired when the undo removed row 2, a line for 'c'
    // would make this fail.
    EXPECT_EQ(selectRows(file, all), start);
    ASSERT_EQ(replay(Direction::Redo, 1, &error), State::Done) << error.toStdString();
    EXPECT_EQ(selectRows(file, all), after);
    // The triggers work again afterwards.
    runSql(db, QStringLiteral("DELETE FROM s WHERE id = 2"));
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT m FROM log")),
              QStringList{QStringLiteral("c")});
}

TEST_F(ChangeHistoryTest, RowsAConstraintReplacedAreUndoneAndRedoneWithTheWrite) {
    // ON CONFLICT REPLACE deletes the row in the way of a write, without a delete trigger: by
    // a UNIQUE value under its collation, by the rowid, by the key of a table without rowid.
    runSql(db, QStringLiteral("CREATE TABLE u(id INTEGER PRIMARY KEY ON CONFLICT REPLACE, "
                              "name TEXT COLLATE NOCASE UNIQUE ON CONFLICT REPLACE, v);"
                              "INSERT INTO u VALUES(1, 'a', 1), (2, 'b', 2), (3, 'c', 3), "
                              "(4, 'd', 4), (5, NULL, 5);"
                              "CREATE TABLE w(k TEXT PRIMARY KEY ON CONFLICT REPLACE, v) "
                              "WITHOUT ROWID;"
                              "INSERT INTO w VALUES('a', 1), ('b', 2);"));
    const QString all = QStringLiteral("SELECT 'u', * FROM u UNION ALL SELECT 'w', k, v, NULL "
                                       "FROM w ORDER BY 1, 2");
    const QStringList start = selectRows(file, all);
    // Each call makes an entry of its own, which is why the undo and the redo below take two.
    const auto record = [&](const QString& table, const QString& sql) {
        ChangeHistory::Recording r(&history, table, ChangeEntry::Kind::Paste);
        runSql(db, sql);
        r.commit(table, 1);
    };
    // 'B' equals 'b' under NOCASE, so row 2 goes. The insert with id 3 takes the place of row 3.
    // 'D' removes row 4 and gets id 6, one above the largest. NULL names do not conflict, so row 5
    // stays and the last insert becomes 7.
    record(QStringLiteral("u"), QStringLiteral("UPDATE u SET name = 'B' WHERE id = 1;"
                                               "INSERT INTO u VALUES(3, 'x', 30);"
                                               "INSERT INTO u(name, v) VALUES('D', 40);"
                                               "INSERT INTO u(name, v) VALUES(NULL, 50);"));
    // The row with key 'b' is removed and the renamed one keeps its own v, 1.
    record(QStringLiteral("w"), QStringLiteral("UPDATE w SET k = 'b' WHERE k = 'a'"));
    const QStringList after = selectRows(file, all);
    ASSERT_EQ(after, (QStringList{QStringLiteral("u|1|B|1"), QStringLiteral("u|3|x|30"),
                                  QStringLiteral("u|5||5"), QStringLiteral("u|6|D|40"),
                                  QStringLiteral("u|7||50"), QStringLiteral("w|b|1|")}));
    QString error;
    ASSERT_EQ(replay(Direction::Undo, 2, &error), State::Done) << error.toStdString();
    EXPECT_EQ(selectRows(file, all), start);
    ASSERT_EQ(replay(Direction::Redo, 2, &error), State::Done) << error.toStdString();
    EXPECT_EQ(selectRows(file, all), after);
}

TEST_F(ChangeHistoryTest, AnActionThatWroteNothingLeavesNoEntry) {
    {
        ChangeHistory::Recording r(&history, QStringLiteral("t"), ChangeEntry::Kind::EditRow);
        EXPECT_TRUE(r.isActive());
        // A Recording made while another is active stays inactive, so an action that runs inside a
        // larger one adds no entry of its own.
        ChangeHistory::Recording joined(&history, QStringLiteral("t"), ChangeEntry::Kind::Paste);
        EXPECT_FALSE(joined.isActive());
        r.commit(QStringLiteral("nothing"), 0);
    }
    EXPECT_TRUE(history.entries().empty());
    // The query tab's statements are not recorded: no trigger is left.
    runSql(db, QStringLiteral("UPDATE t SET name = 'q' WHERE id = 1"));
    EXPECT_TRUE(history.entries().empty());
    EXPECT_EQ(selectRows(file, QStringLiteral("SELECT name FROM t WHERE id = 1")),
              QStringList{QStringLiteral("q")});
}

TEST_F(ChangeHistoryTest, ClosingTheFileEndsTheHistory) {
    ds.setCellText(0, 1, QStringLiteral("one"));
    ds.post();
    // Made before the close, as a spy sees only signals emitted after it was set up.
    QSignalSpy ended(&history, &ChangeHistory::ended);
    db.close();
    EXPECT_TRUE(history.entries().empty());
    ASSERT_EQ(ended.count(), 1);
    // The signal's argument equals the number of entries the history held, here the one edit.
    EXPECT_EQ(ended.first().first().toInt(), 1);
}

TEST_F(ChangeHistoryTest, AStoppedUndoWritesNothing) {
    pasteIntoTable(ds, db, 0, 1, {{QStringLiteral("p")}, {QStringLiteral("q")}});
    const QStringList after = rows();
    ChangeReplayJob job(history, Direction::Undo, 1);
    // The cancel comes between the two writes, so the job has one row to take back. Inside the
    // hook the parameter rows hides the fixture's function of that name.
    job.setRowHook([&](std::int64_t rows) {
        if (rows == 3) // one row of the two written back
            job.cancel();
    });
    job.runToEnd();
    EXPECT_EQ(job.state(), State::Cancelled);
    EXPECT_EQ(rows(), after);
    // The entry still counts as done, so the stopped undo can be started again.
    EXPECT_EQ(history.doneCount(), 1u);
}

} // namespace
