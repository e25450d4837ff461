#include "app/Controls.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

QPushButton* makeButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumWidth(75);
    return b;
}

QTableView* makeGrid(const char* name, QWidget* parent) {
    auto* grid = new QTableView(parent);
    setUpGrid(grid, name);
    return grid;
}

void setUpGrid(QTableView* grid, const char* name) {
    grid->setObjectName(QLatin1String(name));
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setHighlightSections(false);
}
