list(APPEND CORE_SOURCES
  views/CellKind.cpp views/CellKind.h
  views/Navigator.cpp views/Navigator.h
  views/ResultGridModel.cpp views/ResultGridModel.h
  views/TableDataset.cpp views/TableDataset.h
  views/TableGridModel.cpp views/TableGridModel.h
  views/OrderedRows.cpp views/OrderedRows.h
  views/RowFilters.cpp views/RowFilters.h
  views/RowSource.h
  views/RowWindow.cpp views/RowWindow.h
  views/TableRows.cpp views/TableRows.h)
list(APPEND WINDOW_SOURCES
  views/DBNavigator.cpp views/DBNavigator.h
  views/TableGridView.cpp views/TableGridView.h
  views/WindowedGridView.cpp views/WindowedGridView.h)
