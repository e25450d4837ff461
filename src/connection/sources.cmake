list(APPEND CORE_SOURCES
  connection/AppError.h
  connection/Connection.cpp connection/Connection.h
  connection/KeyChange.cpp connection/KeyChange.h
  connection/Query.cpp connection/Query.h
  connection/ResultSet.cpp connection/ResultSet.h
  connection/SqliteError.cpp connection/SqliteError.h
  connection/SqliteLibrary.cpp connection/SqliteLibrary.h
  connection/SqlText.cpp connection/SqlText.h
  connection/Statement.cpp connection/Statement.h
  connection/Transaction.cpp connection/Transaction.h)
