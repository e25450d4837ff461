#include "app/GridCommands.h"

#include "grid/ResultGridModel.h"
#include "grid/TableGridModel.h"
#include "grid/TableGridView.h"
#include "rows/TablePaste.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QSettings>

namespace {

const char* const kShowTextKey = "grid/showText";

QSettings settings() {
    return QSettings(QStringLiteral("SqliteWorkbench"), QStringLiteral("SqliteWorkbench"));
}

QString number(long long n) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(n);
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

void addPasteCommand(TableGridView* grid, Connection& db, std::function<bool()> settle,
                     std::function<void(const std::function<void()>&)> run,
                     std::function<void(const QString&)> report) {
    auto* action = new QAction(QCoreApplication::translate("GridCommands", "粘贴"), grid);
    action->setObjectName(grid->objectName() + QStringLiteral("Paste"));
    action->setShortcut(QKeySequence::Paste);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(action);
    QObject::connect(action, &QAction::triggered, grid, [=, &db] {
        run([&] {
            TableDataset& dataset = grid->tableModel()->dataset();
            if (!dataset.isOpen())
                return;
            const std::vector<QStringList> cells =
                parsePastedText(QGuiApplication::clipboard()->text());
            if (cells.empty())
                return;
            grid->commitEditor();
            if (!settle())
                return;
            const std::int64_t row = std::max<std::int64_t>(grid->currentSourceRow(), 0);
            const int column = std::max(grid->currentIndex().column(), 0);
            const PasteResult pasted = pasteIntoTable(dataset, db, row, column, cells);
            grid->setCurrentSourceCell(row, column);
            QString text = QCoreApplication::translate("GridCommands", "已粘贴 %1 行 × %2 列")
                               .arg(number(pasted.rows), number(pasted.columns));
            if (pasted.appended > 0)
                text += QCoreApplication::translate("GridCommands", "，其中新增 %1 行")
                            .arg(number(pasted.appended));
            if (pasted.dropped > 0)
                text += QCoreApplication::translate("GridCommands", "；超出最后一列的 %1 列未粘贴")
                            .arg(number(pasted.dropped));
            report(text);
        });
    });
}
