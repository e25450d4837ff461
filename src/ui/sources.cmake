list(APPEND WINDOW_SOURCES
  ui/ErrorGuard.cpp ui/ErrorGuard.h
  ui/InterfaceLanguage.cpp ui/InterfaceLanguage.h
  ui/MenuText.h
  ui/PluralCount.h
  ui/Prompts.h
  ui/QtPrompts.cpp ui/QtPrompts.h
  ui/UserInput.h)
