#pragma once

class QAction;
class QMenu;
class ResultGridModel;
class TableGridView;

// "在表格中显示文本" (ShowTextInGrid) in `menu`: a checkable action, off at first and remembered
// across runs (QSettings), that makes both grids show the text of long-text cells and the data
// grid edit them in place (TableGridModel::setShowsText(), ResultGridModel::setShowsText()).
QAction* addShowTextAction(QMenu* menu, TableGridView* dataGrid, ResultGridModel* resultModel);
