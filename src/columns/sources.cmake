# columns
list(APPEND CORE_SOURCES
  columns/CreateTableText.cpp columns/CreateTableText.h
  columns/FieldGridRows.cpp columns/FieldGridRows.h
  columns/ColumnUses.cpp columns/ColumnUses.h
  columns/RowSlices.cpp columns/RowSlices.h
  columns/SchemaNames.cpp columns/SchemaNames.h
  columns/TableDesign.cpp columns/TableDesign.h
  columns/TableEditSurvey.cpp columns/TableEditSurvey.h
  columns/TableRebuild.cpp columns/TableRebuild.h
  columns/TableRebuildJob.cpp columns/TableRebuildJob.h
  columns/TableRebuildProbe.cpp
  columns/TableSnapshot.cpp columns/TableSnapshot.h
  columns/TypeChange.cpp columns/TypeChange.h)
