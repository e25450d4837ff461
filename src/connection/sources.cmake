list(APPEND CORE_SOURCES
  connection/AppError.cpp connection/AppError.h
  connection/BackgroundIntegers.cpp connection/BackgroundIntegers.h
  connection/BackgroundRows.cpp connection/BackgroundRows.h
  connection/BackgroundWork.cpp connection/BackgroundWork.h
  connection/Connection.cpp connection/Connection.h
  connection/KeyChange.cpp connection/KeyChange.h
  connection/ProgressHandler.cpp connection/ProgressHandler.h
  connection/Query.cpp connection/Query.h
  connection/ResultSet.cpp connection/ResultSet.h
  connection/Session.cpp connection/Session.h
  connection/SlicedJob.h
  connection/SqliteDatabase.cpp connection/SqliteDatabase.h
  connection/SqliteError.cpp connection/SqliteError.h
  connection/SqliteMessage.cpp connection/SqliteMessage.h
  connection/SqliteLibrary.cpp connection/SqliteLibrary.h
  connection/SqlText.cpp connection/SqlText.h
  connection/StatementEnds.cpp connection/StatementEnds.h
  connection/SqliteText.cpp connection/SqliteText.h
  connection/Statement.cpp connection/Statement.h
  connection/TestSeam.h
  connection/Transaction.cpp connection/Transaction.h
  connection/ValueOrder.cpp connection/ValueOrder.h
  connection/ValueSlices.cpp connection/ValueSlices.h)
