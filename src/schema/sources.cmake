list(APPEND CORE_SOURCES
  schema/FieldGrid.cpp schema/FieldGrid.h
  schema/StructureView.cpp schema/StructureView.h)
