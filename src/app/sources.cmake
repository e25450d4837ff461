list(APPEND WINDOW_SOURCES
  app/AppWindows.cpp app/AppWindows.h
  app/MainForm.cpp app/MainForm.h
  app/MainFormColumns.cpp
  app/MainFormCrypto.cpp
  app/MainFormData.cpp
  app/MainFormQuery.cpp
  app/MainFormTables.cpp)
