// Drawing a screen of the data grid with long-text cells shown as text, against the same screen
// of numbers, through the real main window (offscreen). Each iteration draws both screens and
// runs a bare sqlite3_step loop over the same rows, interleaved, so that the ratios compare times
// of the same moment on a noisy machine:
// - text_to_numbers: a screen of text cells (their first line, read as the grid reads them) over
//   the same screen of integers; the target is at most 1.2;
// - text_to_bare and numbers_to_bare: each screen over the bare loop that reads its rows.
#include "BareStepLoop.h"
#include "WindowMeasures.h"
#include "support/WindowFixture.h"
#include "grid/TableGridView.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kRows = 2000;
constexpr int kColumns = 8;

// A file with tables texts and numbers of the same shape. texts holds what people keep in text
// columns, mixed Chinese and Latin: names, notes of a line or two, long notes (a few past the
// kilobyte the grid draws), addresses, JSON, and some NULLs; numbers holds integers.
QString makeFile(const TempDir& dir) {
    const QString file = dir.file(QStringLiteral("screens.sqb"));
    // The text of column c of row i (an SQL expression over i).
    const QStringList kTexts = {
        QStringLiteral("'张伟 Zhang Wei ' || i"),
        QStringLiteral(
            "CASE WHEN i % 9 = 0 THEN NULL ELSE '订单 #' || i || ' 已发货，客户要求周末送达 "
            "(delivery on weekend)' || char(10) || '第二行 second line' END"),
        QStringLiteral("CASE WHEN i % 4 = 0 THEN replace(hex(zeroblob(200 + i % 300)), '00', "
                       "'长备注 long note ') ELSE 'note ' || i || ' 备注' END"),
        QStringLiteral("'北京市海淀区中关村大街 ' || i || ' 号, Haidian District, Beijing'"),
        QStringLiteral(
            "'{\"id\": ' || i || ', \"name\": \"李娜\", \"tags\": [\"vip\", \"北京\"]}'"),
        QStringLiteral("'wang.fang' || i || '@example.com'"),
        QStringLiteral(
            "CASE WHEN i % 3 = 0 THEN 'Released 第' || i || '版' || char(13) || char(10) "
            "|| 'changes' ELSE 'ok' END"),
        QStringLiteral("'产品说明：' || replace(hex(zeroblob(20)), '00', '高性能 fast ') || i"),
    };
    QStringList textColumns;
    QStringList numberColumns;
    QStringList numberValues;
    for (int c = 0; c < kColumns; ++c) {
        textColumns << QStringLiteral("t%1 TEXT").arg(c);
        numberColumns << QStringLiteral("n%1 INTEGER").arg(c);
        numberValues << QStringLiteral("i * %1 + 1000000").arg(c + 1);
    }
    const QString rows = QStringLiteral("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                        "FROM c WHERE i < %1) ")
                             .arg(kRows);
    runSql(file,
           QStringLiteral("CREATE TABLE texts(%1); CREATE TABLE numbers(%2);"
                          "%3 INSERT INTO texts SELECT %4 FROM c;"
                          "%3 INSERT INTO numbers SELECT %5 FROM c;")
               .arg(textColumns.join(QStringLiteral(", ")),
                    numberColumns.join(QStringLiteral(", ")), rows,
                    kTexts.join(QStringLiteral(", ")), numberValues.join(QStringLiteral(", "))));
    return file;
}

// A main window showing one table on the data tab, text shown in the grid.
struct Screen {
    Screen(const QString& file, const QString& table) {
        fixture.openDatabase(file);
        fixture.main().resize(1100, 800);
        fixture.main().show();
        if (!QTest::qWaitForWindowExposed(&fixture.main()))
            std::fprintf(stderr, "the window did not show\n");
        if (!fixture.action("ShowTextInGrid")->isChecked())
            fixture.action("ShowTextInGrid")->trigger();
        fixture.selectTable(table);
        fixture.control<QTabWidget>("PageControl1")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        draw(); // rows read once: the screens compare drawing, not reading
    }
    void draw() { fixture.control<TableGridView>("DBGrid1")->viewport()->repaint(); }
    WindowFixture fixture;
};

void BM_TextScreenAgainstNumbers(benchmark::State& state) {
    TempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QString file = makeFile(dir);
    Screen texts(file, QStringLiteral("texts"));
    Screen numbers(file, QStringLiteral("numbers"));
    // WORKBENCH_BENCH_GRAB=<folder> keeps a picture of both screens there, to look at.
    if (const QString folder = qEnvironmentVariable("WORKBENCH_BENCH_GRAB"); !folder.isEmpty()) {
        texts.fixture.control<TableGridView>("DBGrid1")->grab().save(folder +
                                                                     QStringLiteral("/texts.png"));
        numbers.fixture.control<TableGridView>("DBGrid1")->grab().save(
            folder + QStringLiteral("/numbers.png"));
    }
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), file, SQLITE_OPEN_READONLY);
    std::uint64_t sink = 0;
    double textNs = 0;
    double numberNs = 0;
    double bareNs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        stepEveryCell(db, "SELECT * FROM texts LIMIT 40", sink);
        stepEveryCell(db, "SELECT * FROM numbers LIMIT 40", sink);
        bareNs += static_cast<double>(clock.nsecsElapsed()) / 2;
        clock.start();
        numbers.draw();
        numberNs += static_cast<double>(clock.nsecsElapsed());
        clock.start();
        texts.draw();
        textNs += static_cast<double>(clock.nsecsElapsed());
    }
    benchmark::DoNotOptimize(sink);
    state.counters["text_to_numbers"] = textNs / numberNs;
    state.counters["text_to_bare"] = textNs / bareNs;
    state.counters["numbers_to_bare"] = numberNs / bareNs;
    if (textNs / numberNs > 1.2)
        std::fprintf(stderr, "text cells cost %.2fx numbers (target 1.2x)\n", textNs / numberNs);
}

BENCHMARK(BM_TextScreenAgainstNumbers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
