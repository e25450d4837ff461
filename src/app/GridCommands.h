#pragma once

#include <functional>

class Connection;
class QAction;
class QMenu;
class ResultGridModel;
class TableGridView;
class QString;

// "在表格中显示文本" (ShowTextInGrid) in `menu`: a checkable action, off at first and remembered
// across runs (QSettings), that makes both grids show the text of long-text cells and the data
// grid edit them in place (TableGridModel::setShowsText(), ResultGridModel::setShowsText()).
QAction* addShowTextAction(QMenu* menu, TableGridView* dataGrid, ResultGridModel* resultModel);

// The data grid's paste command: "粘贴" (Ctrl+V), the action named <grid>Paste, in the grid's
// context menu and as a key while it has the focus. It pastes the clipboard's text from the
// current cell on (pasteIntoTable()); `settle` settles a pending edit first (false: nothing is
// pasted), `run` runs the command under the window's error guard, and `report` is told what was
// pasted.
void addPasteCommand(TableGridView* grid, Connection& db, std::function<bool()> settle,
                     std::function<void(const std::function<void()>&)> run,
                     std::function<void(const QString&)> report);
