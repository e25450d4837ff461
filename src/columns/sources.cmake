# columns
list(APPEND CORE_SOURCES
  columns/CreateTableText.cpp columns/CreateTableText.h
  columns/FieldGridRows.cpp columns/FieldGridRows.h
  columns/TableRebuild.cpp columns/TableRebuild.h)
