list(APPEND WINDOW_SOURCES
  app/MainForm.cpp app/MainForm.h)
