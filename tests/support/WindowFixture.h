#pragma once

#include "app/AppWindows.h"
#include "app/MainForm.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <QString>

#include <memory>

class QAction;
class QTreeWidgetItem;

// The real windows of the program, driven offscreen with scripted prompts, over files in a
// temporary folder.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    ScriptedPrompts prompts;
    TempDir dir;
    std::unique_ptr<AppWindows> windows;
    TMainF& main() { return *windows->MainF; }

    // Opens `file` through the open command with the given password.
    void openDatabase(const QString& file, const QString& password = {});
    // The tree's node texts: the root first, then its children in order.
    QStringList treeTexts() const;
    // The child node of the root whose text is `name` (nullptr when none).
    QTreeWidgetItem* tableNode(const QString& name) const;
    // Selects a node as the user would with the left button or the keyboard.
    void selectNode(QTreeWidgetItem* node);
    // Triggers a menu or context-menu item as the user would (nothing when it is disabled).
    static void trigger(QAction* action);
};
