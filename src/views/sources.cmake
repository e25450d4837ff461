list(APPEND CORE_SOURCES
  views/CellKind.cpp views/CellKind.h
  views/ResultGridModel.cpp views/ResultGridModel.h)
list(APPEND WINDOW_SOURCES
  views/DBNavigator.cpp views/DBNavigator.h)
