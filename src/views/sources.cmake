list(APPEND WINDOW_SOURCES
  views/DBNavigator.cpp views/DBNavigator.h)
