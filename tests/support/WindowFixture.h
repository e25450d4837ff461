#pragma once

#include "app/AppWindows.h"
#include "app/MainForm.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <QString>

#include <cstdint>
#include <memory>

class DBNavigator;
class QAbstractButton;
class QAction;
class QMenu;
class QObject;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

// The real windows of the program, driven offscreen with scripted prompts, over files in a
// temporary folder. Controls of the main window are found by their objectName.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    ScriptedPrompts prompts;
    TempDir dir;
    std::unique_ptr<AppWindows> windows;
    TMainF& main() { return *windows->MainF; }

    // The main window's control named `name` (its dialogs are not searched). The test fails
    // when there is not exactly one, and nullptr is returned.
    template <typename T> T* control(const QString& name) const {
        return static_cast<T*>(
            findControl(name, [](QObject* o) { return qobject_cast<T*>(o) != nullptr; }));
    }
    template <typename T> T* control(const char* name) const {
        return control<T>(QString::fromLatin1(name));
    }
    QAction* action(const char* name) const;
    QMenu* menu(const char* name) const;
    QPushButton* button(const char* name) const;
    QTableView* grid(const char* name) const;
    DBNavigator* navigator(const char* name) const;
    QTreeWidget* tree() const;
    // Whether the named action, menu (its entry in the menu bar) or widget is enabled.
    bool isEnabled(const char* name) const;

    // Opens `file` through the open command with the given password.
    void openDatabase(const QString& file, const QString& password = {});
    // The tree's node texts: the root first, then its children in order.
    QStringList treeTexts() const;
    // What a grid shows of every row of its model, each row's cell texts joined by "|".
    static QStringList shownRows(const QTableView* grid);
    // The child node of the root whose text is `name` (nullptr when none).
    QTreeWidgetItem* tableNode(const QString& name) const;
    // Selects a node as the user would with the left button or the keyboard.
    void selectNode(QTreeWidgetItem* node);
    // Selects the table `name` in the tree.
    void selectTable(const QString& name) { selectNode(tableNode(name)); }
    // Triggers a menu or context-menu item as the user would. A disabled item (or one in a
    // greyed menu) fails the test, naming the item, and is not triggered.
    static void trigger(QAction* action);
    void trigger(const char* actionName) { trigger(action(actionName)); }
    // Clicks a button as the user would. A disabled button fails the test, naming the button, and
    // is not clicked.
    static void click(QAbstractButton* button);
    void click(const char* buttonName);
    // Runs the event loop until the window's long operation (a statement of the query tab, a
    // rebuild, an export) has ended; true when it has, false (and the test fails) after
    // `timeoutMs`.
    bool waitForOperation(int timeoutMs = 120000);
    // Puts `sql` into the query tab's memo, presses "执行" and waits until the statement has
    // run to its end.
    void runQuery(const QString& sql);
    // Narrows the data tab's rows by the filter line (`column` chosen by its name, `text` typed,
    // Enter) and waits until they are read.
    void filterRows(const QString& column, const QString& text);
    // Opens the cell editor of a grid's cell with F2, replaces its text with `text` and presses
    // Return, as a user types into a cell (an editable drop-down list too).
    // `row` is a row of the table (of the result), also where the grid shows a window of them.
    static void typeIntoCell(QTableView* grid, std::int64_t row, int col, const QString& text);
    // Types `text` into a widget: Latin-1 key by key, other text (Chinese) at once, as an input
    // method commits it.
    static void typeText(QWidget* widget, const QString& text);

private:
    QObject* findControl(const QString& name, bool (*isType)(QObject*)) const;
};
