// Editing long texts on the data tab of the real window (offscreen), text shown in the grid:
// - F2 on a cell of 1 MB on one line: the value panel opens it (a cell editor took more than a
//   minute), measured until the whole text can be typed into, with the longest the window could
//   not react meanwhile, against a bare read of the value;
// - a key typed into the panel's text then, and into the grid's cell editors at the most they
//   take (kCellEditorChars characters in lines of kCellEditorLineChars; a line editor with a line
//   of kCellEditorLineChars), each against the same bare read. The target is under 50 ms a key
//   in the cell editors.
#include "BareStepLoop.h"
#include "WindowMeasures.h"
#include "grid/CellEditorFit.h"
#include "grid/TableGridView.h"
#include "support/WindowFixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kHugeChars = 1000 * 1000;

// Row 1: a megabyte of one line; row 2: kCellEditorChars characters in lines of
// kCellEditorLineChars; row 3: a line of kCellEditorLineChars in a column of line editors. No
// spaces: the hardest text to wrap.
QString makeFile(const TempDir& dir) {
    const QString file = dir.file(QStringLiteral("long.sqb"));
    const QString line = QString(kCellEditorLineChars, QLatin1Char('y'));
    QStringList lines;
    qsizetype chars = 0;
    while (chars + line.size() + 1 <= kCellEditorChars) {
        lines << line;
        chars += line.size() + 1;
    }
    lines << QString(kCellEditorChars - chars, QLatin1Char('y'));
    runSql(file,
           QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, note TEXT, w WIDETEXT);"
                          "INSERT INTO t VALUES(1, '%1', NULL), (2, '%2', NULL), "
                          "(3, NULL, '%3');")
               .arg(QString(kHugeChars, QLatin1Char('x')), lines.join(QLatin1Char('\n')), line));
    return file;
}

// Milliseconds to type one key into `editor` and draw it, the median of a few.
double keyMs(QWidget* editor) {
    std::vector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < 5; ++i) {
        clock.start();
        QTest::keyClick(editor, Qt::Key_A);
        QCoreApplication::processEvents();
        editor->repaint();
        times.push_back(msSince(clock));
    }
    return medianOf(times);
}

void BM_LongTextEditing(benchmark::State& state) {
    TempDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QString file = makeFile(dir);
    WindowFixture fixture;
    showMainWindowOn(fixture, file, 1);
    if (!fixture.action("ShowTextInGrid")->isChecked())
        fixture.action("ShowTextInGrid")->trigger();
    fixture.selectTable(QStringLiteral("t"));
    auto* grid = fixture.control<TableGridView>("DBGrid1");
    auto* panel = fixture.control<QPlainTextEdit>("ValueText");
    SqliteLibrary library(QStringLiteral("libsqlite3.so.0"));
    SqliteDatabase db(library.api(), file, SQLITE_OPEN_READONLY);
    std::uint64_t sink = 0;
    std::vector<double> bare, open, stall, panelKey, memoKey, lineKey;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        stepEveryCell(db, "SELECT note FROM t WHERE id = 1", sink);
        bare.push_back(msSince(clock));

        grid->setCurrentSourceCell(2, 0);
        grid->setFocus();
        QCoreApplication::processEvents();
        grid->setCurrentSourceCell(0, 1);
        clock.start();
        QTest::keyClick(grid, Qt::Key_F2);
        // The panel's text whole (its one block and the end), and open to typing.
        stall.push_back(longestStallMs([&] {
            return (panel->document()->characterCount() == kHugeChars + 1 &&
                    !panel->isReadOnly()) ||
                   clock.elapsed() > 60000;
        }));
        if (panel->document()->characterCount() != kHugeChars + 1)
            std::fprintf(stderr, "the value panel did not show the value whole\n");
        open.push_back(msSince(clock));
        panel->moveCursor(QTextCursor::End);
        panelKey.push_back(keyMs(panel));
        // Typed back out: the cell keeps its value.
        while (panel->document()->isUndoAvailable())
            panel->undo();

        grid->setCurrentSourceCell(1, 1);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F2);
        auto* memo = grid->findChild<QPlainTextEdit*>(QStringLiteral("MemoCellEditor"));
        if (!memo)
            std::fprintf(stderr, "no cell editor opened\n");
        memoKey.push_back(memo ? keyMs(memo) : 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(grid, Qt::Key_Escape);

        grid->setCurrentSourceCell(2, 2);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F2);
        auto* line = grid->viewport()->findChild<QLineEdit*>();
        if (!line)
            std::fprintf(stderr, "no line editor opened\n");
        line->end(false);
        lineKey.push_back(line ? keyMs(line) : 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(grid, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(sink);
    const double bareMs = medianOf(bare);
    state.counters["bareReadMs"] = bareMs;
    state.counters["panelOpenMs"] = medianOf(open);
    state.counters["panelOpenToBare"] = medianOf(open) / bareMs;
    state.counters["panelOpenStallMs"] = medianOf(stall);
    state.counters["panelKeyMs"] = medianOf(panelKey);
    state.counters["memoEditorKeyMs"] = medianOf(memoKey);
    state.counters["memoEditorKeyToBare"] = medianOf(memoKey) / bareMs;
    state.counters["lineEditorKeyMs"] = medianOf(lineKey);
    state.counters["lineEditorKeyToBare"] = medianOf(lineKey) / bareMs;
    if (medianOf(memoKey) > 50 || medianOf(lineKey) > 50)
        std::fprintf(stderr, "a key in a cell editor took more than 50 ms\n");
}

BENCHMARK(BM_LongTextEditing)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return runWindowBenchmarks(argc, argv);
}
