/*
 * Lets the user edit a table's columns, constraints and options while showing the SQL that would
 * bring the change about. Nearly all input goes into m_columns; its designChanged signal leads to
 * refresh(), which plans the edit anew, prints the statements, lists the problems and reloads the
 * constraint fields. Those fields are both filled from the design and written back to it, so
 * m_showing, m_editing and m_restoring tell the two directions apart and stop them from feeding
 * each other. No SQL is run here: okClicked() hands the finished design to m_apply.
 */
#include "tabledef/TableEditor.h"

#include "ui/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// An editable drop-down list for a cell: the user picks a common value or types another.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    ChoiceDelegate(QStringList choices, QObject* parent)
        : QStyledItemDelegate(parent), m_choices(std::move(choices)) {}

    // The box is a child of the view's own `parent`, and the two functions below cast the editor
    // back to QComboBox, so the type made here and the type cast to there must stay the same.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(m_choices);
        return box;
    }
    // Sets the text and not an index, so a value outside the choices survives being opened for
    // editing: VARCHAR(40) is shown as it is although the list has just VARCHAR(255).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        static_cast<QComboBox*>(editor)->setEditText(index.data(Qt::EditRole).toString());
    }
    // Takes the text of the box, typed or picked, and leaves it to the model's setData() to accept
    // or refuse it.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList m_choices;
};

QPushButton* makeButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a line edit
    // would then click one of them, closing the dialog or adding a column in the middle of typing.
    b->setAutoDefault(false);
    return b;
}

// The texts go into the design as they stand. The empty entry means no clause and must stay first:
// showConstraint() falls back to index 0 for a value it does not find here.
const QStringList& foreignKeyActions() {
    static const QStringList a{QString(),
                               QStringLiteral("CASCADE"),
                               QStringLiteral("SET NULL"),
                               QStringLiteral("SET DEFAULT"),
                               QStringLiteral("RESTRICT"),
                               QStringLiteral("NO ACTION")};
    return a;
}

// Follows the same rule as foreignKeyActions(): the empty entry comes first and stands for no
// clause.
const QStringList& deferrables() {
    static const QStringList d{QString(), QStringLiteral("DEFERRABLE INITIALLY DEFERRED"),
                               QStringLiteral("DEFERRABLE INITIALLY IMMEDIATE"),
                               QStringLiteral("NOT DEFERRABLE")};
    return d;
}

// The kinds a user may choose. ConstraintDesign::Other is left out, so looking it up in the combo
// gives -1 and the combo shows blank for a constraint kept as written.
const ConstraintDesign::Kind kKinds[] = {ConstraintDesign::PrimaryKey, ConstraintDesign::Unique,
                                         ConstraintDesign::Check, ConstraintDesign::ForeignKey};

// The names checked in a list, keeping the order of `before` for those it had and appending the
// newly checked in the list's order.
QStringList checkedNames(const QListWidget* list, const QStringList& before) {
    // The order matters because a foreign key pairs its columns with the parent's by position.
    // With `before` (b, a) and a, b and c checked in a list that runs a, b, c, the result is b, a,
    // c; unchecking b gives a, c.
    QStringList checked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            checked << list->item(i)->text();
    QStringList out;
    for (const QString& n : before)
        if (checked.contains(n))
            out << n;
    for (const QString& n : checked)
        if (!out.contains(n))
            out << n;
    return out;
}

} // namespace

// Builds the widgets first, then wires them, then loads the design. refresh() uses the SQL box,
// the problem label and the constraint fields, so its connection must not be made before they all
// exist.
TableEditor::TableEditor(Prompts& prompts, Table table, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_table(std::move(table)) {
    setObjectName(QStringLiteral("TableEditor"));
    // A definition that tests true means an existing table is being changed; without one the
    // dialog creates a new table.
    setWindowTitle(m_table.definition ? tr("修改表 %1").arg(m_table.design.name) : tr("新建表"));
    setSizeGripEnabled(true);
    resize(980, 760);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* nameLabel = new QLabel(tr("表名："), this);
    m_name = new QLineEdit(m_table.design.name, this);
    m_name->setObjectName(QStringLiteral("TableEditorName"));
    nameLabel->setBuddy(m_name);
    m_withoutRowid = new QCheckBox(QStringLiteral("WITHOUT ROWID"), this);
    m_withoutRowid->setObjectName(QStringLiteral("TableEditorWithoutRowid"));
    m_withoutRowid->setToolTip(tr("表按主键存放行，没有 rowid"));
    m_strict = new QCheckBox(QStringLiteral("STRICT"), this);
    m_strict->setObjectName(QStringLiteral("TableEditorStrict"));
    m_strict->setToolTip(tr("每个字段只接受它的类型的值"));
    top->addWidget(nameLabel);
    top->addWidget(m_name, 1);
    top->addSpacing(16);
    top->addWidget(m_withoutRowid);
    top->addWidget(m_strict);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* columnsBox = new QGroupBox(tr("字段"), split);
    buildColumns(columnsBox);
    auto* constraintsBox = new QGroupBox(tr("约束"), split);
    buildConstraints(constraintsBox);
    auto* sqlBox = new QGroupBox(tr("将要执行的语句"), split);
    sqlBox->setObjectName(QStringLiteral("TableEditorSqlBox"));
    auto* sqlLayout = new QVBoxLayout(sqlBox);
    m_sql = new QPlainTextEdit(sqlBox);
    m_sql->setObjectName(QStringLiteral("TableEditorSql"));
    m_sql->setReadOnly(true);
    m_sql->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_sql->setFont(mono);
    sqlLayout->addWidget(m_sql);
    split->addWidget(columnsBox);
    split->addWidget(constraintsBox);
    split->addWidget(sqlBox);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 1);
    split->setSizes({330, 250, 120});
    layout->addWidget(split, 1);

    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("TableEditorProblems"));
    m_problems->setWordWrap(true);
    m_problems->setStyleSheet(QStringLiteral("color: #b00020;"));
    layout->addWidget(m_problems);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = makeButton("TableEditorOk", tr("确定"), this);
    auto* cancel = makeButton("TableEditorCancel", tr("取消"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TableEditor::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // textEdited fires for the user's typing and not for setText(), so filling the field from code
    // does not count as a rename.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& name) { m_columns.setTableName(name); });
    // Set before the toggled signals are connected; otherwise they would change the options of
    // m_columns while it does not yet hold the table's design.
    m_withoutRowid->setChecked(m_table.design.withoutRowid);
    m_strict->setChecked(m_table.design.strict);
    connect(m_withoutRowid, &QCheckBox::toggled, this,
            [this](bool on) { m_columns.setWithoutRowid(on); });
    connect(m_strict, &QCheckBox::toggled, this, [this](bool on) { m_columns.setStrict(on); });
    connect(&m_columns, &TableColumnsModel::designChanged, this, &TableEditor::refresh);
    // Comes after the connection to refresh(), so that loading the design also fills the SQL box,
    // the problem list and the constraint fields for the first time.
    m_columns.setDesign(m_table.design);
    if (m_columns.rowCount() > 0)
        m_columnView->setCurrentIndex(m_columns.index(0, 0));
    m_name->setFocus();
}

// Sets up the column grid and its buttons. Each button asks m_columns for the change and then puts
// the current cell where the user would go on working, since the change may have moved or removed
// the row it was on.
void TableEditor::buildColumns(QWidget* box) {
    auto* layout = new QHBoxLayout(box);
    m_columnView = new QTableView(box);
    m_columnView->setObjectName(QStringLiteral("TableEditorColumns"));
    m_columnView->setModel(&m_columns);
    m_columnView->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_columnView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_columnView->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    // The view does not take ownership of a delegate set for a column, so the view is also passed
    // as its parent, which deletes it in the end.
    m_columnView->setItemDelegateForColumn(
        TableColumnsModel::TypeCol,
        new ChoiceDelegate({QStringLiteral("INTEGER"), QStringLiteral("TEXT"),
                            QStringLiteral("REAL"), QStringLiteral("BLOB"),
                            QStringLiteral("NUMERIC"), QStringLiteral("INT"), QStringLiteral("ANY"),
                            QStringLiteral("BOOLEAN"), QStringLiteral("DATE"),
                            QStringLiteral("DATETIME"), QStringLiteral("VARCHAR(255)")},
                           m_columnView));
    m_columnView->setItemDelegateForColumn(
        TableColumnsModel::CollateCol,
        new ChoiceDelegate({QString(), QStringLiteral("BINARY"), QStringLiteral("NOCASE"),
                            QStringLiteral("RTRIM")},
                           m_columnView));
    QHeaderView* header = m_columnView->horizontalHeader();
    // Each column as wide as its title at least, in whichever language it reads.
    const int widths[] = {130, 110, 72, 48, 48, 48, 110, 140, 80, 140};
    // `widths` is read by column number and needs one entry for each value of
    // TableColumnsModel::Column before ColumnCount; a column added there needs a width here too.
    // The size hints come from the header texts, so the model must be set by now.
    for (int c = 0; c < TableColumnsModel::ColumnCount; ++c)
        m_columnView->setColumnWidth(c, std::max(widths[c], header->sectionSizeHint(c)));
    header->setStretchLastSection(true);
    m_columnView->verticalHeader()->setDefaultSectionSize(24);
    layout->addWidget(m_columnView, 1);

    auto* side = new QVBoxLayout;
    auto* add = makeButton("TableEditorAddColumn", tr("添加字段"), box);
    auto* remove = makeButton("TableEditorRemoveColumn", tr("删除字段"), box);
    auto* up = makeButton("TableEditorMoveUp", tr("上移"), box);
    auto* down = makeButton("TableEditorMoveDown", tr("下移"), box);
    up->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    down->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    for (QPushButton* b : {add, remove, up, down})
        side->addWidget(b);
    side->addStretch(1);
    layout->addLayout(side);

    connect(add, &QPushButton::clicked, this, [this] {
        // With no current cell currentColumn() is -1, which lies outside the grid, so the column
        // goes to the end; otherwise it goes below the current one. The name cell is then opened
        // so that the given name can be typed over.
        const int row = m_columns.addColumn(currentColumn());
        m_columnView->setCurrentIndex(m_columns.index(row, TableColumnsModel::NameCol));
        m_columnView->edit(m_columnView->currentIndex());
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = currentColumn();
        m_columns.removeColumn(row);
        // Stays on the same row, now held by the next column, or steps back when the last was
        // removed: removing row 3 of four leaves three rows, and min(3, 2) gives 2. An empty grid
        // gives -1, and nothing is selected.
        const int next = std::min(row, m_columns.rowCount() - 1);
        if (next >= 0)
            m_columnView->setCurrentIndex(m_columns.index(next, 0));
    });
    auto move = [this](int delta) {
        // Taken before the move so that the cell's column is known afterwards and the selection
        // follows the moved row sideways unchanged. After the move just its stored column is read,
        // not the data it pointed to.
        const QModelIndex current = m_columnView->currentIndex();
        const int to = m_columns.moveColumn(currentColumn(), delta);
        m_columnView->setCurrentIndex(
            m_columns.index(to, current.isValid() ? current.column() : 0));
    };
    // The lambda is copied into each connection because `move` is a local that ends with this
    // function.
    connect(up, &QPushButton::clicked, this, [move] { move(-1); });
    connect(down, &QPushButton::clicked, this, [move] { move(1); });
}

// Sets up the constraint list and the fields that edit its current row. The combos are given their
// items before the signals are connected, so filling them here does not reach editConstraint().
void TableEditor::buildConstraints(QWidget* box) {
    auto* layout = new QHBoxLayout(box);
    auto* left = new QVBoxLayout;
    m_constraintView = new QTableView(box);
    m_constraintView->setObjectName(QStringLiteral("TableEditorConstraints"));
    m_constraintView->setModel(&m_constraints);
    m_constraintView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_constraintView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_constraintView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_constraintView->setColumnWidth(ConstraintListModel::KindCol, 110);
    m_constraintView->horizontalHeader()->setStretchLastSection(true);
    m_constraintView->verticalHeader()->setDefaultSectionSize(24);
    left->addWidget(m_constraintView, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = makeButton("TableEditorAddConstraint", tr("添加约束"), box);
    auto* remove = makeButton("TableEditorRemoveConstraint", tr("删除约束"), box);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    left->addLayout(buttons);
    layout->addLayout(left, 2);

    auto* form = new QGridLayout;
    m_kind = new QComboBox(box);
    m_kind->setObjectName(QStringLiteral("TableEditorConstraintKind"));
    // The kind is stored as item data, so editConstraint() reads it back without depending on the
    // text or the position of the item.
    for (ConstraintDesign::Kind k : kKinds)
        m_kind->addItem(ConstraintListModel::kindText(k), static_cast<int>(k));
    m_constraintName = new QLineEdit(box);
    m_constraintName->setObjectName(QStringLiteral("TableEditorConstraintName"));
    m_constraintName->setPlaceholderText(tr("（可不填）"));
    m_constraintColumns = new QListWidget(box);
    m_constraintColumns->setObjectName(QStringLiteral("TableEditorConstraintColumns"));
    m_check = new QLineEdit(box);
    m_check->setObjectName(QStringLiteral("TableEditorConstraintCheck"));
    m_foreignTable = new QComboBox(box);
    m_foreignTable->setObjectName(QStringLiteral("TableEditorForeignTable"));
    m_foreignTable->addItems(m_table.tables.keys());
    m_foreignColumns = new QListWidget(box);
    m_foreignColumns->setObjectName(QStringLiteral("TableEditorForeignColumns"));
    m_onDelete = new QComboBox(box);
    m_onDelete->setObjectName(QStringLiteral("TableEditorOnDelete"));
    m_onUpdate = new QComboBox(box);
    m_onUpdate->setObjectName(QStringLiteral("TableEditorOnUpdate"));
    for (QComboBox* b : {m_onDelete, m_onUpdate})
        b->addItems(foreignKeyActions());
    m_deferrable = new QComboBox(box);
    m_deferrable->setObjectName(QStringLiteral("TableEditorDeferrable"));
    m_deferrable->addItems(deferrables());
    for (QListWidget* list : {m_constraintColumns, m_foreignColumns})
        list->setMaximumHeight(64);
    // Two columns of fields: the constraint's own, and a foreign key's.
    auto label = [box](const QString& text) { return new QLabel(text, box); };
    form->addWidget(label(tr("类型")), 0, 0);
    form->addWidget(m_kind, 0, 1);
    form->addWidget(label(tr("名称")), 1, 0);
    form->addWidget(m_constraintName, 1, 1);
    form->addWidget(label(tr("字段")), 2, 0, Qt::AlignTop);
    form->addWidget(m_constraintColumns, 2, 1, 2, 1);
    form->addWidget(label(QStringLiteral("CHECK")), 4, 0);
    form->addWidget(m_check, 4, 1);
    form->addWidget(label(tr("引用表")), 0, 2);
    form->addWidget(m_foreignTable, 0, 3);
    form->addWidget(label(tr("引用字段")), 1, 2, Qt::AlignTop);
    form->addWidget(m_foreignColumns, 1, 3, 2, 1);
    form->addWidget(label(QStringLiteral("ON DELETE")), 3, 2);
    form->addWidget(m_onDelete, 3, 3);
    form->addWidget(label(QStringLiteral("ON UPDATE")), 4, 2);
    form->addWidget(m_onUpdate, 4, 3);
    form->addWidget(label(QStringLiteral("DEFERRABLE")), 5, 2);
    form->addWidget(m_deferrable, 5, 3);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    form->setRowStretch(6, 1);
    layout->addLayout(form, 3);

    // The selection model exists from setModel() on, and giving the view another model would
    // replace it and lose this connection.
    connect(m_constraintView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] {
                if (!m_editing && !m_restoring)
                    showConstraint();
            });
    // The list is read anew after every change: the current constraint stays current.
    connect(&m_constraints, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_keptConstraint = currentConstraint(); });
    // setModel() above connected the view to this signal earlier, so the view has already dropped
    // its current row when this runs, and the row set here stays.
    connect(&m_constraints, &QAbstractItemModel::modelReset, this, [this] {
        // The kept number may lie past the end: after deleting row 2 of three, two rows are left
        // and 2 is out of range. Nothing is restored then, and the delete handler below picks a
        // neighbour.
        if (m_keptConstraint < 0 || m_keptConstraint >= m_constraints.rowCount())
            return;
        // Going from no current row to the kept one emits currentRowChanged. The flag keeps that
        // from reloading the fields, because refresh() does so itself when the user is not typing
        // in them.
        m_restoring = true;
        m_constraintView->setCurrentIndex(m_constraints.index(m_keptConstraint, 0));
        m_restoring = false;
    });
    connect(add, &QPushButton::clicked, this, [this] {
        // A new constraint starts as UNIQUE over the column current in the grid above, or over no
        // columns when there is none. The kind can be changed in the fields afterwards.
        ConstraintDesign c;
        c.kind = ConstraintDesign::Unique;
        const int column = currentColumn();
        if (column >= 0)
            c.columns << design().columns[static_cast<size_t>(column)].name;
        m_columns.addConstraint(c);
        // Relies on addConstraint() putting the new constraint last. Making it current loads its
        // fields through currentRowChanged.
        m_constraintView->setCurrentIndex(m_constraints.index(m_constraints.rowCount() - 1, 0));
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // Read before the removal, since the list is reset by it. The row then chosen is the one
        // that moved up, or the new last one: removing row 2 of three gives min(2, 1), which is 1.
        const int row = currentConstraint();
        m_columns.removeConstraint(row);
        const int next = std::min(row, m_constraints.rowCount() - 1);
        if (next >= 0)
            m_constraintView->setCurrentIndex(m_constraints.index(next, 0));
    });
    // The combo and check list signals also fire when showConstraint() fills the widgets, which is
    // why editConstraint() tests m_showing; the line edits use textEdited, which does not.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { editConstraint(); });
    connect(m_constraintName, &QLineEdit::textEdited, this, [this] { editConstraint(); });
    connect(m_check, &QLineEdit::textEdited, this, [this] { editConstraint(); });
    connect(m_foreignTable, &QComboBox::currentTextChanged, this, [this] { editConstraint(); });
    for (QComboBox* b : {m_onDelete, m_onUpdate, m_deferrable})
        connect(b, &QComboBox::currentIndexChanged, this, [this] { editConstraint(); });
    for (QListWidget* list : {m_constraintColumns, m_foreignColumns})
        connect(list, &QListWidget::itemChanged, this, [this] { editConstraint(); });
}

// The row in the grid is also the index into design().columns; -1 means no cell is current, and
// callers must test for it before indexing.
int TableEditor::currentColumn() const {
    const QModelIndex i = m_columnView->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Likewise the index into design().constraints, or -1 when no constraint is current.
int TableEditor::currentConstraint() const {
    const QModelIndex i = m_constraintView->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Rebuilds a check list from `all`, marking the names in `checked`. Names are compared with
// sameSqlName(), not by plain equality, so a column is not listed twice because its constraint
// spells it in another way that counts as the same name.
void TableEditor::fillColumnList(QListWidget* list, const QStringList& all,
                                 const QStringList& checked) {
    list->clear();
    QStringList names = all;
    for (const QString& n : checked) // a name the table has not is shown, so it can be unchecked
        if (std::none_of(names.begin(), names.end(),
                         [&](const QString& a) { return sameSqlName(a, n); }))
            names << n;
    for (const QString& n : names) {
        auto* item = new QListWidgetItem(n, list);
        // The items can be checked but not selected or renamed, so itemChanged stands for a
        // changed check mark. It fires while this fills the list too, so the caller must have
        // m_showing set.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const bool on = std::any_of(checked.begin(), checked.end(),
                                    [&](const QString& c) { return sameSqlName(c, n); });
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Loads the fields from the current constraint, or blanks and disables them when there is none. It
// reads from the design and never writes to it.
void TableEditor::showConstraint() {
    // Filling the widgets fires the signals bound to editConstraint(). Without this flag a
    // half-filled form would be written back over the constraint being shown.
    m_showing = true;
    const int row = currentConstraint();
    const bool any = row >= 0 && row < static_cast<int>(design().constraints.size());
    const ConstraintDesign c =
        any ? design().constraints[static_cast<size_t>(row)] : ConstraintDesign{};
    // Each of these conditions narrows the one before: a foreign key is keyed, and a keyed
    // constraint is editable. A CHECK is editable but has no column list, and a constraint kept as
    // written can be looked at but not changed.
    const bool editable = any && c.kind != ConstraintDesign::Other;
    const bool keyed = editable && c.kind != ConstraintDesign::Check;
    const bool foreign = editable && c.kind == ConstraintDesign::ForeignKey;
    m_kind->setCurrentIndex(m_kind->findData(static_cast<int>(c.kind)));
    m_constraintName->setText(c.name);
    QStringList own;
    for (const ColumnDesign& col : design().columns)
        own << col.name;
    fillColumnList(m_constraintColumns, keyed ? own : QStringList(), c.columns);
    // A constraint kept as written has no fields of its own, so its whole text is shown in the
    // CHECK field.
    m_check->setText(c.kind == ConstraintDesign::Other ? c.text : c.check);
    // The table itself is offered too (a key to its own rows), under the name it is getting.
    QStringList tables = m_table.tables.keys();
    if (!tables.contains(design().name))
        tables << design().name;
    // A key may name a table that is not in the list; it is added so that findText() below finds
    // it and the next edit does not blank the reference.
    if (foreign && !c.foreignTable.isEmpty() && !tables.contains(c.foreignTable))
        tables << c.foreignTable;
    m_foreignTable->clear();
    m_foreignTable->addItems(tables);
    // Adding items to an empty combo makes the first one current, so -1 has to be set explicitly;
    // otherwise a constraint without a parent table would appear to refer to the first table.
    m_foreignTable->setCurrentIndex(foreign ? m_foreignTable->findText(c.foreignTable) : -1);
    // For a key to the table itself the columns come from the design being edited, so added and
    // renamed ones are offered at once. A table not in m_table.tables gives an empty list, and
    // then just the columns the key already names are shown.
    const QStringList parent =
        sameSqlName(c.foreignTable, design().name) ? own : m_table.tables.value(c.foreignTable);
    fillColumnList(m_foreignColumns, foreign ? parent : QStringList(), c.foreignColumns);
    // indexOf() gives -1 for a text that is not in the list, and max() turns that into 0, the
    // empty entry.
    m_onDelete->setCurrentIndex(std::max<qsizetype>(0, foreignKeyActions().indexOf(c.onDelete)));
    m_onUpdate->setCurrentIndex(std::max<qsizetype>(0, foreignKeyActions().indexOf(c.onUpdate)));
    m_deferrable->setCurrentIndex(std::max<qsizetype>(0, deferrables().indexOf(c.deferrable)));

    m_kind->setEnabled(editable);
    m_constraintName->setEnabled(editable);
    m_constraintColumns->setEnabled(keyed);
    m_check->setEnabled(editable && c.kind == ConstraintDesign::Check);
    m_check->setReadOnly(c.kind == ConstraintDesign::Other);
    for (QWidget* w : std::initializer_list<QWidget*>{m_foreignTable, m_foreignColumns, m_onDelete,
                                                      m_onUpdate, m_deferrable})
        w->setEnabled(foreign);
    m_showing = false;
}

// Writes the fields back to the current constraint after a change by the user. Whatever does not
// belong to the chosen kind is cleared, so turning a UNIQUE into a CHECK drops its columns.
void TableEditor::editConstraint() {
    if (m_showing)
        return;
    const int row = currentConstraint();
    if (row < 0 || row >= static_cast<int>(design().constraints.size()))
        return;
    // A copy, because setConstraint() below replaces the entry and the old kind and parent table
    // are compared afterwards.
    const ConstraintDesign was = design().constraints[static_cast<size_t>(row)];
    // Besides protecting the text kept as written, this keeps the blank kind combo, which has no
    // data, from being read as a kind below.
    if (was.kind == ConstraintDesign::Other)
        return;
    ConstraintDesign now = was;
    now.kind = static_cast<ConstraintDesign::Kind>(m_kind->currentData().toInt());
    now.name = m_constraintName->text().trimmed();
    if (now.kind == ConstraintDesign::Check) {
        now.columns.clear();
        now.check = m_check->text().trimmed();
    } else {
        now.columns = checkedNames(m_constraintColumns, was.columns);
        now.check.clear();
    }
    if (now.kind == ConstraintDesign::ForeignKey) {
        now.foreignTable = m_foreignTable->currentText();
        // When the parent table has just changed, the list still shows the old table's columns.
        // Moving a key from p (id) to q therefore starts with no parent columns, and
        // showConstraint() then offers those of q.
        now.foreignColumns = now.foreignTable == was.foreignTable
                                 ? checkedNames(m_foreignColumns, was.foreignColumns)
                                 : QStringList();
        now.onDelete = m_onDelete->currentText();
        now.onUpdate = m_onUpdate->currentText();
        now.deferrable = m_deferrable->currentText();
    } else {
        now.foreignTable.clear();
        now.foreignColumns.clear();
        now.onDelete.clear();
        now.onUpdate.clear();
        now.deferrable.clear();
    }
    // The fields keep what the user is typing; another kind or table changes what they offer.
    m_editing = true;
    // This call leads to refresh() before it returns, and with m_editing set refresh() renews the
    // SQL but leaves the fields alone. Typing "qty > " stores the trimmed "qty >"; loading that
    // back would take away the space just typed.
    m_columns.setConstraint(row, now);
    m_editing = false;
    if (now.kind != was.kind || now.foreignTable != was.foreignTable)
        showConstraint();
}

// Worked out from the starting definition and the present design on each call, so the plan covers
// the whole edit and not the latest step.
TableEditPlan TableEditor::plan() const {
    return planTableEdit(m_table.definition, design(), m_table.renameByAlter);
}

void TableEditor::refresh() {
    const TableEditPlan p = plan();
    // The dependents are passed just for a rebuild; an ALTER does without them.
    QStringList statements =
        p.statements(p.way == TableEditPlan::Way::Rebuild ? m_table.dependents : QStringList());
    // The separator goes between statements and one more semicolon closes the last, so A and B
    // read "A;", a blank line, "B;". An unchanged table gives no statements and shows an SQL
    // comment in their place.
    m_sql->setPlainText(statements.isEmpty()
                            ? QStringLiteral("-- ") + tr("表没有改变")
                            : statements.join(QStringLiteral(";\n\n")) + QLatin1Char(';'));
    // The title is reached through the parent of m_sql, so m_sql must stay a direct child of the
    // group box; with another widget in between the cast would give null.
    auto* box = qobject_cast<QGroupBox*>(m_sql->parentWidget());
    switch (p.way) {
    case TableEditPlan::Way::Rebuild:
        box->setTitle(tr("将要执行的语句（重建表，保留全部行）"));
        break;
    case TableEditPlan::Way::Alter:
        box->setTitle(tr("将要执行的语句（只需 ALTER TABLE）"));
        break;
    default:
        box->setTitle(tr("将要执行的语句"));
        break;
    }
    const QStringList problems = designProblems(design());
    m_problems->setText(problems.join(QLatin1Char('\n')));
    m_problems->setVisible(!problems.isEmpty());
    // The fields beside the list show the design as it is now (a renamed column, say), unless the
    // user is typing in them.
    if (!m_editing)
        showConstraint();
}

// Tests the design with the same designProblems() that refresh() shows, and stops before m_apply
// when it finds one.
void TableEditor::okClicked() {
    const QStringList problems = designProblems(design());
    if (!problems.isEmpty()) {
        m_prompts.message(this, tr("表的定义有问题：\n%1").arg(problems.join(QLatin1Char('\n'))));
        return;
    }
    // m_apply gets the design and says whether it went through. On false the dialog stays open
    // with all edits in place, so the user can correct them and try again; with no m_apply set the
    // dialog simply accepts.
    if (!m_apply || m_apply(design()))
        accept();
}
