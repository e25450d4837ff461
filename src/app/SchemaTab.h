#pragma once

#include "schema/SchemaObjects.h"

#include <QWidget>

#include <functional>
#include <optional>

class Connection;
class Prompts;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The 架构 tab: every object of the database grouped by kind (表, 视图, 索引, 触发器) in
// "SchemaObjects", each with its table, and the selected object's SQL in a read-only pane
// ("SchemaSql"). Its buttons and context menu make an index (新建索引…) or a view (新建视图…),
// drop the selected object after a confirmation naming it (删除; a drop that would break another
// object is refused, naming it), rename a table (重命名表…) and show an object's rows (浏览数据).
// The context menu ("SchemaMenu") offers the same commands; its items are named as the buttons
// with "Action" appended ("DropObjectAction"). Every dialog goes through the prompts.
class SchemaTab : public QWidget {
    Q_OBJECT
public:
    // Runs a command handler under the window's error guard.
    using Runner = std::function<void(const std::function<void()>&)>;
    // What the tab uses of the main window; every reference outlives the tab.
    struct Window {
        Prompts& prompts;
        Connection& db;
        Runner run;
        // Before a statement that changes the schema: settles a pending edit and lets go of the
        // data view's rows; false when the user stays on the row.
        std::function<bool()> beforeSchemaChange;
        // After it: the table tree and the data view follow the new schema.
        std::function<void()> afterSchemaChange;
        // Shows the rows of a table or view.
        std::function<void(const SchemaObject&)> browse;
        // The window's current table (the one the tree and the other tabs show).
        std::function<QString()> currentTable;
    };

    explicit SchemaTab(Window window, QWidget* parent = nullptr);

    // Reads the objects again (nothing while the connection is closed); the selection stays on
    // the object of the same kind and name when it is still there.
    void refresh();
    // The commands are enabled while a database is open and no long operation runs.
    void setCommandsEnabled(bool enabled);

    void NewIndexClick();
    void NewViewClick();
    void DropObjectClick();
    void RenameTableClick();
    void BrowseObjectClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<SchemaObject> selected() const;
    void showSelected();
    void updateButtons();
    // Runs `sql` (a statement that changes the schema) in a transaction of its own.
    void runSchemaStatement(const QString& sql);
    void runSchemaStatements(const QStringList& statements); // in one transaction
    void select(SchemaObject::Kind kind, const QString& name);

    Window m_w;
    QList<SchemaObject> m_objects;
    QTreeWidget* m_tree = nullptr;
    QPlainTextEdit* m_sql = nullptr;
    QMenu* m_menu = nullptr;
    QPushButton* m_newIndex = nullptr;
    QPushButton* m_newView = nullptr;
    QPushButton* m_drop = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_browse = nullptr;
    bool m_enabled = false;
};
