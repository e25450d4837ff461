list(APPEND CORE_SOURCES
  script/QueryHistory.cpp script/QueryHistory.h
  script/QueryPlan.cpp script/QueryPlan.h
  script/ScriptRun.cpp script/ScriptRun.h
  script/ScriptSplit.cpp script/ScriptSplit.h
  script/SqlCompletion.cpp script/SqlCompletion.h
  script/SqlLexer.cpp script/SqlLexer.h
  script/StatementKind.cpp script/StatementKind.h)
