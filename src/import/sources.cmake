list(APPEND CORE_SOURCES
  import/ColumnGuess.cpp import/ColumnGuess.h
  import/CsvImportJob.cpp import/CsvImportJob.h
  import/CsvReader.cpp import/CsvReader.h
  import/SqlFileJob.cpp import/SqlFileJob.h)
