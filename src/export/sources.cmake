list(APPEND CORE_SOURCES
  export/ExportJob.cpp export/ExportJob.h
  export/ExportSource.h
  export/ExportText.cpp export/ExportText.h
  export/ResultExport.cpp export/ResultExport.h
  export/TableExport.cpp export/TableExport.h)
