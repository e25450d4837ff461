#include "support/WindowFixture.h"

#include <QAction>
#include <QTreeWidget>

WindowFixture::WindowFixture() : windows(std::make_unique<AppWindows>(prompts)) {}

WindowFixture::~WindowFixture() {
    windows.reset();
}

void WindowFixture::openDatabase(const QString& file, const QString& password) {
    prompts.answerFile(file);
    prompts.answerPassword(password);
    trigger(main().N1);
}

QStringList WindowFixture::treeTexts() const {
    QStringList out;
    QTreeWidget* tree = windows->MainF->TreeView1;
    if (tree->topLevelItemCount() == 0)
        return out;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    out << root->text(0);
    for (int i = 0; i < root->childCount(); ++i)
        out << root->child(i)->text(0);
    return out;
}

QTreeWidgetItem* WindowFixture::tableNode(const QString& name) const {
    QTreeWidget* tree = windows->MainF->TreeView1;
    if (tree->topLevelItemCount() == 0)
        return nullptr;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == name)
            return root->child(i);
    return nullptr;
}

void WindowFixture::selectNode(QTreeWidgetItem* node) {
    QTreeWidget* tree = windows->MainF->TreeView1;
    tree->setCurrentItem(node); // selects it, as a click or the arrow keys do
}

void WindowFixture::trigger(QAction* action) {
    if (action->isEnabled())
        action->trigger();
}
