#pragma once

class QPushButton;
class QString;
class QTableView;
class QWidget;

// A push button of the main window, named `name` (its objectName), at least 75 pixels wide.
QPushButton* makeButton(const char* name, const QString& text, QWidget* parent);

// A grid of the main window named `name`: rows 24 pixels high, headers that do not highlight.
QTableView* makeGrid(const char* name, QWidget* parent);
// Gives a grid made elsewhere the name and looks of makeGrid().
void setUpGrid(QTableView* grid, const char* name);
