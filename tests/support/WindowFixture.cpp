#include "support/WindowFixture.h"

#include "app/LongOperation.h"
#include "connection/TestSeam.h"

#include "grid/WindowedGridView.h"

#include "grid/DBNavigator.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

WindowFixture::WindowFixture() {
    // The window keeps files in the user's data folder (the query history) and settings (recent
    // files, the grids' choices): tests use Qt's test folders under a home folder of the test
    // program's own (test programs run at once), and the test's own folder for settings.
    static QTemporaryDir home;
    static const bool homeSet = qputenv("HOME", QFile::encodeName(home.path()));
    Q_UNUSED(homeSet);
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    windows = std::make_unique<AppWindows>(prompts);
    // A key click with a modifier leaves the modifier held for the application (its release is
    // sent with the modifier): it would make an earlier test's Ctrl extend this test's selection.
    QTest::keyRelease(windows->MainF.get(), Qt::Key_Control);
}

WindowFixture::~WindowFixture() {
    windows.reset();
    TestSeam::reset(); // what a test held is let go for the next
}

QObject* WindowFixture::findControl(const QString& name, bool (*isType)(QObject*)) const {
    QObject* window = windows->MainF.get();
    QList<QObject*> found;
    for (QObject* o : window->findChildren<QObject*>(name)) {
        bool inDialog = false;
        for (QObject* p = o; p && p != window; p = p->parent())
            inDialog = inDialog || qobject_cast<QDialog*>(p) != nullptr;
        if (!inDialog && isType(o))
            found << o;
    }
    if (found.size() != 1) {
        QTest::qFail(qPrintable(QStringLiteral("%1 controls named %2").arg(found.size()).arg(name)),
                     __FILE__, __LINE__);
        return nullptr;
    }
    return found.first();
}

QAction* WindowFixture::action(const char* name) const {
    return control<QAction>(name);
}

QMenu* WindowFixture::menu(const char* name) const {
    return control<QMenu>(name);
}

QPushButton* WindowFixture::button(const char* name) const {
    return control<QPushButton>(name);
}

QTableView* WindowFixture::grid(const char* name) const {
    return control<QTableView>(name);
}

DBNavigator* WindowFixture::navigator(const char* name) const {
    return control<DBNavigator>(name);
}

QTreeWidget* WindowFixture::tree() const {
    return control<QTreeWidget>("TreeView1");
}

bool WindowFixture::isEnabled(const char* name) const {
    QObject* o = control<QObject>(name);
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->menuAction()->isEnabled();
    if (auto* a = qobject_cast<QAction*>(o))
        return a->isEnabled();
    if (auto* w = qobject_cast<QWidget*>(o))
        return w->isEnabled();
    return false;
}

void WindowFixture::openDatabase(const QString& file, const QString& password) {
    prompts.answerFile(file);
    prompts.answerPassword(password);
    trigger("N1");
}

QStringList WindowFixture::treeTexts() const {
    QStringList out;
    QTreeWidget* t = tree();
    if (t->topLevelItemCount() == 0)
        return out;
    QTreeWidgetItem* root = t->topLevelItem(0);
    out << root->text(0);
    for (int i = 0; i < root->childCount(); ++i)
        out << root->child(i)->text(0);
    return out;
}

QStringList WindowFixture::shownRows(const QTableView* grid) {
    QStringList out;
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QTreeWidgetItem* WindowFixture::tableNode(const QString& name) const {
    QTreeWidget* t = tree();
    if (t->topLevelItemCount() == 0)
        return nullptr;
    QTreeWidgetItem* root = t->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == name)
            return root->child(i);
    return nullptr;
}

void WindowFixture::selectNode(QTreeWidgetItem* node) {
    tree()->setCurrentItem(node); // selects it, as a click or the arrow keys do
}

namespace {
// Fails the current test: a user cannot use a disabled control, so a test that does would pass
// without running anything.
void failDisabled(const QObject* control) {
    QTest::qFail(qPrintable(QStringLiteral("control %1 is disabled").arg(control->objectName())),
                 __FILE__, __LINE__);
}
} // namespace

void WindowFixture::trigger(QAction* action) {
    if (!action)
        return; // already reported by control()
    // An item of a greyed menu cannot be reached either.
    const auto* menu = qobject_cast<const QMenu*>(action->parent());
    if (!action->isEnabled() || (menu && !menu->menuAction()->isEnabled())) {
        failDisabled(action);
        return;
    }
    action->trigger();
}

void WindowFixture::click(QAbstractButton* button) {
    if (!button)
        return; // already reported by control()
    if (!button->isEnabled()) {
        failDisabled(button);
        return;
    }
    button->click();
}

void WindowFixture::click(const char* buttonName) {
    click(control<QAbstractButton>(buttonName));
}

bool WindowFixture::waitForOperation(int timeoutMs) {
    const LongOperation* operation = main().findChild<LongOperation*>();
    if (!operation) {
        QTest::qFail("the window has no long-operation indicator", __FILE__, __LINE__);
        return false;
    }
    if (QTest::qWaitFor([operation] { return !operation->isRunning(); }, timeoutMs))
        return true;
    QTest::qFail("the window's long operation did not end in time", __FILE__, __LINE__);
    return false;
}

void WindowFixture::runQuery(const QString& sql) {
    if (auto* memo = control<QPlainTextEdit>("SqlMemo"))
        memo->setPlainText(sql);
    click("QueryBySql");
    waitForOperation();
}

void WindowFixture::filterRows(const QString& column, const QString& text) {
    auto* columns = control<QComboBox>("FilterColumn");
    auto* line = control<QLineEdit>("FilterText");
    columns->setCurrentIndex(columns->findText(column));
    line->setText(text);
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY(main().tableDataset().isComplete());
}

void WindowFixture::typeText(QWidget* widget, const QString& text) {
    bool latin1 = true;
    for (QChar c : text)
        latin1 = latin1 && c.unicode() < 0x100;
    if (latin1)
        QTest::keyClicks(widget, text);
    else if (!text.isEmpty())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text, Qt::NoModifier);
}

void WindowFixture::typeIntoCell(QTableView* grid, std::int64_t row, int col, const QString& text) {
    // Rows are the table's rows, also where the grid shows a window of them.
    if (auto* windowed = qobject_cast<WindowedGridView*>(grid))
        windowed->setCurrentSourceCell(row, col);
    else if (row < grid->model()->rowCount())
        grid->setCurrentIndex(grid->model()->index(static_cast<int>(row), col));
    QTest::keyClick(grid, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    // An editable drop-down list edits in its line.
    if (auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget()); box && !editor)
        editor = box->lineEdit();
    if (!editor || !grid->isAncestorOf(editor)) {
        QTest::qFail("no cell editor opened", __FILE__, __LINE__);
        return;
    }
    editor->selectAll();
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Delete); // emptied
    else
        typeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits through a queued call
}
