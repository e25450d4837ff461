list(APPEND WINDOW_SOURCES
  app/AppWindows.cpp app/AppWindows.h
  app/MainForm.cpp app/MainForm.h
  app/ColumnCommands.cpp app/ColumnCommands.h
  app/ExportCommands.cpp app/ExportCommands.h
  app/LongOperation.cpp app/LongOperation.h
  app/LockWait.cpp app/LockWait.h
  app/Controls.cpp app/Controls.h
  app/DataViewTools.cpp app/DataViewTools.h
  app/MainFormCrypto.cpp
  app/MainFormData.cpp
  app/QueryTab.cpp app/QueryTab.h
  app/ValuePanel.cpp app/ValuePanel.h
  app/MainFormTables.cpp)
