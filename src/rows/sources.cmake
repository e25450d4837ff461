list(APPEND CORE_SOURCES
  rows/CellKind.cpp rows/CellKind.h
  rows/ClipboardText.cpp rows/ClipboardText.h
  rows/JsonText.cpp rows/JsonText.h
  rows/Navigator.cpp rows/Navigator.h
  rows/EditBuffer.cpp rows/EditBuffer.h
  rows/RowFind.cpp rows/RowFind.h
  rows/RowSelection.cpp rows/RowSelection.h
  rows/TableDataset.cpp rows/TableDataset.h rows/TableDatasetEdits.cpp
  rows/ViewStore.cpp rows/ViewStore.h
  rows/KeyedRows.cpp rows/KeyedRows.h
  rows/OrderedKeys.cpp rows/OrderedKeys.h
  rows/OrderedRows.cpp rows/OrderedRows.h
  rows/RowKey.cpp rows/RowKey.h
  rows/RowPositions.cpp rows/RowPositions.h
  rows/OrderPasses.cpp rows/OrderPasses.h
  rows/PlotSample.cpp rows/PlotSample.h
  rows/RowFilters.cpp rows/RowFilters.h
  rows/RowSource.h
  rows/RowWindow.cpp rows/RowWindow.h
  rows/TablePaste.cpp rows/TablePaste.h
  rows/RowWriter.cpp rows/RowWriter.h
  rows/TableRows.cpp rows/TableRows.h
  rows/TiedOrder.cpp rows/TiedOrder.h
  rows/ValueText.cpp rows/ValueText.h
  rows/ViewCopy.cpp rows/ViewCopy.h
  rows/ChangeHistory.cpp rows/ChangeHistory.h
  rows/ChangeReplay.cpp rows/ChangeReplay.h)
