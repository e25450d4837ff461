list(APPEND WINDOW_SOURCES
  app/AppWindows.cpp app/AppWindows.h
  app/MainForm.cpp app/MainForm.h
  app/ColumnCommands.cpp app/ColumnCommands.h
  app/ColumnFilterBar.cpp app/ColumnFilterBar.h
  app/ColumnWidths.cpp app/ColumnWidths.h
  app/CompareWindow.cpp app/CompareWindow.h
  app/MainFormCompare.cpp
  app/ExportCommands.cpp app/ExportCommands.h
  app/ImportCommands.cpp app/ImportCommands.h
  app/ImportDialog.cpp app/ImportDialog.h
  app/LongOperation.cpp app/LongOperation.h
  app/LockWait.cpp app/LockWait.h
  app/Controls.cpp app/Controls.h
  app/DataViewTools.cpp app/DataViewTools.h
  app/GridCommands.cpp app/GridCommands.h
  app/LanguageMenu.cpp app/LanguageMenu.h
  app/CipherSettingsDialog.cpp app/CipherSettingsDialog.h
  app/MainFormCrypto.cpp
  app/MainFormData.cpp
  app/PasteCommand.cpp app/PasteCommand.h
  app/PlotDock.cpp app/PlotDock.h
  app/QueryLog.cpp app/QueryLog.h
  app/QueryPane.cpp app/QueryPane.h
  app/QueryParameters.cpp app/QueryParameters.h
  app/MainFormTools.cpp
  app/MainFormFiles.cpp
  app/MainFormPlot.cpp
  app/MainFormSchema.cpp
  app/SchemaTab.cpp app/SchemaTab.h
  app/SliceDriver.cpp app/SliceDriver.h
  app/DatabaseTools.cpp app/DatabaseTools.h
  app/QueryTab.cpp app/QueryTab.h
  app/QueryScript.h
  app/QueryTabScript.cpp
  app/QueryTabs.cpp
  app/SqlEditor.cpp app/SqlEditor.h
  app/SqlHighlighter.cpp app/SqlHighlighter.h
  app/TableEditCommands.cpp
  app/ValuePanel.cpp app/ValuePanel.h
  app/WindowLayout.cpp app/WindowLayout.h
  app/MainFormTables.cpp
  app/ChangeHistoryDialog.cpp app/ChangeHistoryDialog.h
  app/EditCommands.cpp app/EditCommands.h)
list(APPEND CORE_SOURCES
  app/RecentFileList.cpp app/RecentFileList.h)
