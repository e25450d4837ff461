list(APPEND CORE_SOURCES
  views/CellKind.cpp views/CellKind.h
  views/ResultGridModel.cpp views/ResultGridModel.h
  views/TableDataset.cpp views/TableDataset.h
  views/TableGridModel.cpp views/TableGridModel.h)
list(APPEND WINDOW_SOURCES
  views/DBNavigator.cpp views/DBNavigator.h
  views/TableGridView.cpp views/TableGridView.h)
