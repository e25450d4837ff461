#include "app/GridCommands.h"

#include "grid/ResultGridModel.h"
#include "grid/TableGridModel.h"
#include "grid/TableGridView.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSettings>

namespace {

const char* const kShowTextKey = "grid/showText";

QSettings settings() {
    return QSettings(QStringLiteral("SqliteWorkbench"), QStringLiteral("SqliteWorkbench"));
}

} // namespace

QAction* addShowTextAction(QMenu* menu, TableGridView* dataGrid, ResultGridModel* resultModel) {
    auto* action =
        new QAction(QCoreApplication::translate("GridCommands", "在表格中显示文本"), menu);
    action->setObjectName(QStringLiteral("ShowTextInGrid"));
    action->setCheckable(true);
    auto apply = [dataGrid, resultModel](bool on) {
        if (TableGridModel* model = dataGrid->tableModel())
            model->setShowsText(on);
        resultModel->setShowsText(on);
    };
    const bool on = settings().value(QLatin1String(kShowTextKey), false).toBool();
    action->setChecked(on);
    apply(on);
    QObject::connect(action, &QAction::toggled, menu, [apply](bool checked) {
        apply(checked);
        settings().setValue(QLatin1String(kShowTextKey), checked);
    });
    menu->addAction(action);
    return action;
}
