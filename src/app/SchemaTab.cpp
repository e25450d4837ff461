#include "app/SchemaTab.h"

#include "app/Controls.h"
#include "app/SqlHighlighter.h"
#include "columns/CreateTableText.h"
#include "columns/SchemaNames.h"
#include "connection/AppError.h"
#include "connection/Connection.h"
#include "connection/Transaction.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr SchemaObject::Kind kKinds[] = {SchemaObject::Kind::Table, SchemaObject::Kind::View,
                                         SchemaObject::Kind::Index, SchemaObject::Kind::Trigger};

QPlainTextEdit* statementPane(const char* name, QWidget* parent) {
    auto* pane = new QPlainTextEdit(parent);
    pane->setObjectName(QLatin1String(name));
    pane->setReadOnly(true);
    pane->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    new SqlHighlighter(pane->document()); // coloured as the query editor colours SQL
    return pane;
}

QDialogButtonBox* okCancel(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// The new-index dialog: name, table, the columns (a check and ASC/DESC each), UNIQUE, an optional
// WHERE, and the statement it makes, shown as it is composed.
class NewIndexDialog : public QDialog {
public:
    NewIndexDialog(Connection& db, const QStringList& tables, const QString& table, QWidget* parent)
        : QDialog(parent), m_db(db) {
        setObjectName(QStringLiteral("NewIndexDialog"));
        setWindowTitle(QCoreApplication::translate("SchemaTab", "新建索引"));
        resize(520, 480);
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("IndexName"));
        m_table = new QComboBox(this);
        m_table->setObjectName(QStringLiteral("IndexTable"));
        m_table->addItems(tables);
        m_unique = new QCheckBox(QStringLiteral("UNIQUE"), this);
        m_unique->setObjectName(QStringLiteral("IndexUnique"));
        m_where = new QLineEdit(this);
        m_where->setObjectName(QStringLiteral("IndexWhere"));
        m_where->setPlaceholderText(
            QCoreApplication::translate("SchemaTab", "（可选）例如 price > 0"));
        form->addRow(QCoreApplication::translate("SchemaTab", "名称："), m_name);
        form->addRow(QCoreApplication::translate("SchemaTab", "表："), m_table);
        layout->addLayout(form);
        m_columns = new QTableWidget(0, 2, this);
        m_columns->setObjectName(QStringLiteral("IndexColumns"));
        m_columns->setHorizontalHeaderLabels({QCoreApplication::translate("SchemaTab", "列"),
                                              QCoreApplication::translate("SchemaTab", "顺序")});
        m_columns->verticalHeader()->hide();
        m_columns->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(m_columns, 1);
        layout->addWidget(m_unique);
        auto* whereForm = new QFormLayout;
        whereForm->addRow(QCoreApplication::translate("SchemaTab", "WHERE："), m_where);
        layout->addLayout(whereForm);
        m_statement = statementPane("IndexStatement", this);
        m_statement->setMaximumHeight(80);
        layout->addWidget(m_statement);
        layout->addWidget(okCancel(*this));
        connect(m_table, &QComboBox::currentTextChanged, this, [this] { fillColumns(); });
        connect(m_name, &QLineEdit::textChanged, this, [this] { compose(); });
        connect(m_where, &QLineEdit::textChanged, this, [this] { compose(); });
        connect(m_unique, &QCheckBox::toggled, this, [this] { compose(); });
        connect(m_columns, &QTableWidget::itemChanged, this, [this] { compose(); });
        m_table->setCurrentText(table);
        fillColumns();
    }

    QString statement() const { return m_statement->toPlainText(); }
    bool hasColumns() const { return !chosen().isEmpty(); }
    QString name() const { return m_name->text().trimmed(); }

private:
    void fillColumns() {
        const QSignalBlocker quiet(m_columns);
        m_columns->setRowCount(0);
        const QList<FieldRecord> fields = m_db.getTableInfo(m_table->currentText());
        m_columns->setRowCount(static_cast<int>(fields.size()));
        for (int r = 0; r < fields.size(); ++r) {
            auto* item = new QTableWidgetItem(fields[r].name);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            m_columns->setItem(r, 0, item);
            auto* order = new QComboBox(m_columns);
            order->addItems({QStringLiteral("ASC"), QStringLiteral("DESC")});
            connect(order, &QComboBox::currentIndexChanged, this, [this] { compose(); });
            m_columns->setCellWidget(r, 1, order);
        }
        compose();
    }
    QList<IndexColumn> chosen() const {
        QList<IndexColumn> columns;
        for (int r = 0; r < m_columns->rowCount(); ++r) {
            const QTableWidgetItem* item = m_columns->item(r, 0);
            const auto* order = qobject_cast<QComboBox*>(m_columns->cellWidget(r, 1));
            if (item && item->checkState() == Qt::Checked)
                columns << IndexColumn{item->text(), order && order->currentIndex() == 1};
        }
        return columns;
    }
    void compose() {
        m_statement->setPlainText(createIndexSql(name(), m_table->currentText(), chosen(),
                                                 m_unique->isChecked(), m_where->text()));
    }

    Connection& m_db;
    QLineEdit* m_name;
    QComboBox* m_table;
    QCheckBox* m_unique;
    QLineEdit* m_where;
    QTableWidget* m_columns;
    QPlainTextEdit* m_statement;
};

} // namespace

SchemaTab::SchemaTab(Window window, QWidget* parent) : QWidget(parent), m_w(std::move(window)) {
    setObjectName(QStringLiteral("SchemaTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_tree = new QTreeWidget(splitter);
    m_tree->setObjectName(QStringLiteral("SchemaObjects"));
    m_tree->setHeaderLabels({tr("名称"), tr("表")});
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setColumnWidth(0, 180);
    m_sql = statementPane("SchemaSql", splitter);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_sql);
    splitter->setSizes({320, 400});
    layout->addWidget(splitter, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("SchemaMenu"));
    auto* buttons = new QHBoxLayout;
    auto command = [this, buttons](const char* name, const QString& text,
                                   void (SchemaTab::*handler)()) {
        QPushButton* b = makeButton(name, text, this);
        buttons->addWidget(b);
        QAction* a = m_menu->addAction(text);
        a->setObjectName(QLatin1String(name) + QStringLiteral("Action"));
        auto go = [this, handler] { m_w.run([=, this] { (this->*handler)(); }); };
        connect(b, &QPushButton::clicked, this, go);
        connect(a, &QAction::triggered, this, go);
        return b;
    };
    m_newIndex = command("NewIndex", tr("新建索引…"), &SchemaTab::NewIndexClick);
    m_newView = command("NewView", tr("新建视图…"), &SchemaTab::NewViewClick);
    m_drop = command("DropObject", tr("删除"), &SchemaTab::DropObjectClick);
    m_rename = command("RenameTable", tr("重命名表…"), &SchemaTab::RenameTableClick);
    m_browse = command("BrowseObject", tr("浏览数据"), &SchemaTab::BrowseObjectClick);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { showSelected(); });
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_menu->popup(m_tree->viewport()->mapToGlobal(pos)); });
    updateButtons();
}

void SchemaTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_w.run([this] { refresh(); });
}

void SchemaTab::refresh() {
    const std::optional<SchemaObject> was = selected();
    m_objects = m_w.db.isConnected() ? readSchemaObjects(m_w.db) : QList<SchemaObject>();
    const QSignalBlocker quiet(m_tree);
    m_tree->clear();
    if (m_w.db.isConnected()) {
        for (SchemaObject::Kind kind : kKinds) {
            auto* group = new QTreeWidgetItem(m_tree, {kindTitle(kind)});
            group->setFlags(Qt::ItemIsEnabled);
            for (int i = 0; i < m_objects.size(); ++i) {
                const SchemaObject& o = m_objects[i];
                if (o.kind != kind)
                    continue;
                auto* item =
                    new QTreeWidgetItem(group, {o.name, kind == SchemaObject::Kind::Table ||
                                                                kind == SchemaObject::Kind::View
                                                            ? QString()
                                                            : o.table});
                item->setData(0, Qt::UserRole, i);
            }
            group->setText(0,
                           QStringLiteral("%1 (%2)").arg(kindTitle(kind)).arg(group->childCount()));
            group->setExpanded(true);
        }
    }
    if (was)
        select(was->kind, was->name);
    showSelected();
}

void SchemaTab::select(SchemaObject::Kind kind, const QString& name) {
    for (int g = 0; g < m_tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_tree->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c) {
            const int i = group->child(c)->data(0, Qt::UserRole).toInt();
            if (m_objects[i].kind == kind && m_objects[i].name == name) {
                m_tree->setCurrentItem(group->child(c));
                return;
            }
        }
    }
}

std::optional<SchemaObject> SchemaTab::selected() const {
    const QList<QTreeWidgetItem*> items = m_tree->selectedItems();
    if (items.isEmpty())
        return std::nullopt;
    const QVariant index = items.first()->data(0, Qt::UserRole);
    if (!index.isValid() || index.toInt() < 0 || index.toInt() >= m_objects.size())
        return std::nullopt;
    return m_objects[index.toInt()];
}

void SchemaTab::showSelected() {
    const std::optional<SchemaObject> o = selected();
    m_sql->setPlainText(o ? (o->sql.isEmpty() ? tr("-- 由约束自动创建的索引") : o->sql)
                          : QString());
    updateButtons();
}

void SchemaTab::setCommandsEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled && !m_w.db.isConnected()) {
        m_objects.clear();
        m_tree->clear();
        m_sql->clear();
    }
    updateButtons();
}

void SchemaTab::updateButtons() {
    const std::optional<SchemaObject> o = selected();
    const bool table = o && o->kind == SchemaObject::Kind::Table;
    const bool rows = o && (table || o->kind == SchemaObject::Kind::View);
    bool anyTable = false;
    for (const SchemaObject& s : m_objects)
        anyTable = anyTable || s.kind == SchemaObject::Kind::Table;
    m_newIndex->setEnabled(m_enabled && anyTable);
    m_newView->setEnabled(m_enabled);
    m_drop->setEnabled(m_enabled && o.has_value() &&
                       !(o->kind == SchemaObject::Kind::Index && o->sql.isEmpty()));
    m_rename->setEnabled(m_enabled && table);
    m_browse->setEnabled(m_enabled && rows);
    // The context menu offers what the buttons offer.
    for (QAction* a : m_menu->actions())
        if (auto* b = findChild<QPushButton*>(a->objectName().chopped(6)))
            a->setEnabled(b->isEnabled());
}

void SchemaTab::runSchemaStatement(const QString& sql) {
    runSchemaStatements({sql});
}

void SchemaTab::runSchemaStatements(const QStringList& statements) {
    if (!m_w.beforeSchemaChange())
        return;
    {
        Transaction t(m_w.db);
        for (const QString& sql : statements)
            m_w.db.execute(sql);
        t.commit();
    }
    m_w.db.noteSchemaChange();
    m_w.afterSchemaChange();
    refresh();
}

void SchemaTab::NewIndexClick() {
    QStringList tables;
    for (const SchemaObject& o : m_objects)
        if (o.kind == SchemaObject::Kind::Table)
            tables << o.name;
    // The dialog starts on the table of the object selected here, else on the window's current
    // table.
    const std::optional<SchemaObject> o = selected();
    const QString current = m_w.currentTable ? m_w.currentTable() : QString();
    NewIndexDialog dialog(m_w.db, tables, o ? o->table : current, this);
    if (m_w.prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    if (dialog.name().isEmpty())
        throw AppError(tr("请输入索引的名称"));
    if (!dialog.hasColumns())
        throw AppError(tr("请至少选择一列"));
    runSchemaStatement(dialog.statement());
    select(SchemaObject::Kind::Index, dialog.name());
}

void SchemaTab::NewViewClick() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("NewViewDialog"));
    dialog.setWindowTitle(tr("新建视图"));
    dialog.resize(520, 360);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("ViewName"));
    form->addRow(tr("名称："), name);
    layout->addLayout(form);
    auto* select = new QPlainTextEdit(&dialog);
    select->setObjectName(QStringLiteral("ViewSelect"));
    select->setPlaceholderText(QStringLiteral("SELECT ..."));
    select->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(select, 1);
    layout->addWidget(okCancel(dialog));
    if (m_w.prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    const QString viewName = name->text().trimmed();
    if (viewName.isEmpty())
        throw AppError(tr("请输入视图的名称"));
    // The SELECT is prepared first: a mistake in it is said before anything changes.
    if (const std::optional<QString> failure = m_w.db.compileError(select->toPlainText().trimmed()))
        throw AppError(tr("SELECT 语句有误：%1").arg(*failure));
    runSchemaStatement(createViewSql(viewName, select->toPlainText()));
    this->select(SchemaObject::Kind::View, viewName);
}

void SchemaTab::DropObjectClick() {
    const std::optional<SchemaObject> o = selected();
    if (!o)
        return;
    const QString what = tr("%1 %2").arg(kindTitle(o->kind), o->name);
    const QStringList dependents = objectsDependingOn(m_w.db, *o);
    if (!dependents.isEmpty())
        throw AppError(tr("无法删除%1：%2 依赖于它").arg(what, dependents.join(tr("、"))));
    if (!m_w.prompts.confirm(this, tr("删除"), tr("确定要删除%1 吗？").arg(what)))
        return;
    runSchemaStatement(dropObjectSql(o->kind, o->name));
}

void SchemaTab::RenameTableClick() {
    const std::optional<SchemaObject> o = selected();
    if (!o || o->kind != SchemaObject::Kind::Table)
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RenameTableDialog"));
    dialog.setWindowTitle(tr("重命名表"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* name = new QLineEdit(o->name, &dialog);
    name->setObjectName(QStringLiteral("NewTableName"));
    form->addRow(tr("新名称："), name);
    layout->addLayout(form);
    layout->addWidget(okCancel(dialog));
    if (m_w.prompts.execDialog(dialog) != QDialog::Accepted)
        return;
    const QString newName = name->text().trimmed();
    if (newName.isEmpty() || newName == o->name)
        return;
    if (sameSqlName(o->name, newName)) {
        // SQLite takes a name that differs in letter case only as taken: through a third.
        const QString step = unusedName(m_w.db, Schema::Main, newName + QStringLiteral("_"));
        runSchemaStatements({renameTableSql(o->name, step), renameTableSql(step, newName)});
    } else {
        runSchemaStatement(renameTableSql(o->name, newName));
    }
    select(SchemaObject::Kind::Table, newName);
}

void SchemaTab::BrowseObjectClick() {
    if (const std::optional<SchemaObject> o = selected())
        m_w.browse(*o);
}
