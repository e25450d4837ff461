// The database tools of the 管理 menu.
#include "app/MainForm.h"

#include "app/DatabaseTools.h"
#include "app/LongOperation.h"

#include "grid/TableGridView.h"
#include <QMenu>

void TMainF::buildDatabaseTools() {
    m_dbTools = std::make_unique<DatabaseTools>(
        DatabaseTools::Window{this, m_prompts, ASD_DB, *m_operation,
                              [this](const std::function<void()>& handler) { run(handler); },
                              [this] { return settleUnpostedEdit(); },
                              [this] {
                                  const bool shown = AST_Table.isOpen();
                                  if (shown)
                                      AST_Table.close();
                                  return shown;
                              },
                              [this] {
                                  openTableData();
                                  SetDBGridWidth(DBGrid1);
                              },
                              [this](const QString& text) { showStatus(text); }},
        this);
    m_dbTools->addTo(N5);
}
