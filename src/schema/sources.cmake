list(APPEND CORE_SOURCES
  schema/DatabaseFacts.cpp schema/DatabaseFacts.h
  schema/SchemaObjects.cpp schema/SchemaObjects.h
  schema/FieldGrid.cpp schema/FieldGrid.h
  schema/StructureView.cpp schema/StructureView.h)
