list(APPEND CORE_SOURCES
  views/CellKind.cpp views/CellKind.h
  views/CellRoles.h
  views/ClipboardText.cpp views/ClipboardText.h
  views/Navigator.cpp views/Navigator.h
  views/ResultGridModel.cpp views/ResultGridModel.h
  views/TableDataset.cpp views/TableDataset.h
  views/TableGridModel.cpp views/TableGridModel.h
  views/OrderedRows.cpp views/OrderedRows.h
  views/OrderPasses.cpp views/OrderPasses.h
  views/RowFilters.cpp views/RowFilters.h
  views/RowSource.h
  views/RowWindow.cpp views/RowWindow.h
  views/TablePaste.cpp views/TablePaste.h
  views/RowWriter.cpp views/RowWriter.h
  views/SortedRuns.cpp views/SortedRuns.h
  views/TableRows.cpp views/TableRows.h
  views/ValueText.cpp views/ValueText.h
  views/ViewCopy.cpp views/ViewCopy.h)
list(APPEND WINDOW_SOURCES
  views/CellDelegate.cpp views/CellDelegate.h
  views/GridCopy.cpp views/GridCopy.h
  views/DBNavigator.cpp views/DBNavigator.h
  views/TableGridView.cpp views/TableGridView.h
  views/WindowedGridView.cpp views/WindowedGridView.h)
