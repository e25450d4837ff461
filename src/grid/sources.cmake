list(APPEND CORE_SOURCES
  grid/CellEditorFit.cpp grid/CellEditorFit.h
  grid/CellRoles.h
  grid/ResultGridModel.cpp grid/ResultGridModel.h
  grid/TableGridModel.cpp grid/TableGridModel.h)
list(APPEND WINDOW_SOURCES
  grid/CellDelegate.cpp grid/CellDelegate.h
  grid/GridCopy.cpp grid/GridCopy.h
  grid/DBNavigator.cpp grid/DBNavigator.h
  grid/TableGridView.cpp grid/TableGridView.h
  grid/WindowedGridView.cpp grid/WindowedGridView.h)
