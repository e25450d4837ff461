/*
 * Presents an editable table design to Qt views through two models. The first owns the design: its
 * rows are the columns, and the table name, options and constraints are changed through its
 * setters. A change is announced with designChanged, after the model signals that Qt needs for the
 * rows. The second model lists the constraints, holds no constraint data of its own and reloads on
 * that signal. The helpers at the top map a view column to the design field it shows, for reading
 * and writing alike.
 */
#include "tabledef/TableDesignModel.h"

#include "columns/CreateTableText.h"

namespace {

bool isFlag(int column) {
    return column == TableColumnsModel::NotNullCol || column == TableColumnsModel::PrimaryKeyCol ||
           column == TableColumnsModel::AutoincrementCol || column == TableColumnsModel::UniqueCol;
}

// Call this only for columns that isFlag accepts: any other column falls to `default` and yields
// the unique flag. setData writes through the reference.
bool& flagOf(ColumnDesign& c, int column) {
    switch (column) {
    case TableColumnsModel::NotNullCol:
        return c.notNull;
    case TableColumnsModel::PrimaryKeyCol:
        return c.primaryKey;
    case TableColumnsModel::AutoincrementCol:
        return c.autoincrement;
    default:
        return c.unique;
    }
}

// Null for the name, the generated expression and the flags, which callers handle on their own.
QString* textOf(ColumnDesign& c, int column) {
    switch (column) {
    case TableColumnsModel::TypeCol:
        return &c.type;
    case TableColumnsModel::DefaultCol:
        return &c.defaultValue;
    case TableColumnsModel::CheckCol:
        return &c.check;
    case TableColumnsModel::CollateCol:
        return &c.collate;
    default:
        return nullptr;
    }
}

} // namespace

TableColumnsModel::TableColumnsModel(QObject* parent) : QAbstractTableModel(parent) {}

// Signals even when the new design equals the old one. The reset makes views read everything
// again.
void TableColumnsModel::setDesign(TableDesign design) {
    beginResetModel();
    m_design = std::move(design);
    endResetModel();
    Q_EMIT designChanged();
}

int TableColumnsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_design.columns.size());
}

int TableColumnsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TableColumnsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // A copy, since flagOf and textOf need a non-const column while this method is const. What
    // they return points into the copy, so values are copied out into the QVariant before it goes.
    ColumnDesign c = m_design.columns[static_cast<size_t>(index.row())];
    const int col = index.column();
    // A flag answers for the check state alone, so the view draws a box without text.
    if (isFlag(col))
        return role == Qt::CheckStateRole ? QVariant(flagOf(c, col) ? Qt::Checked : Qt::Unchecked)
                                          : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        if (role == Qt::ToolTipRole && col == GeneratedCol && !c.generated.isEmpty())
            return tr("生成列的表达式在这里不能修改");
        return {};
    }
    if (col == NameCol)
        return c.name;
    // A stored column with the expression a + b shows as "a + b（STORED）".
    if (col == GeneratedCol)
        return c.generated.isEmpty()
                   ? QString()
                   : c.generated + (c.stored ? QStringLiteral("（STORED）") : QString());
    const QString* text = textOf(c, col);
    return text ? QVariant(*text) : QVariant();
}

bool TableColumnsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || !(flags(index) & Qt::ItemIsEnabled))
        return false;
    ColumnDesign& c = columnAt(index.row());
    const int col = index.column();
    if (isFlag(col)) {
        if (role != Qt::CheckStateRole)
            return false;
        // A partly checked state counts as off.
        const bool on = value.toInt() == Qt::Checked;
        flagOf(c, col) = on;
        // The two rules keep these edits from leaving AUTOINCREMENT without the key: ticking it
        // ticks the key, and clearing the key clears it.
        if (col == AutoincrementCol && on)
            c.primaryKey = true; // AUTOINCREMENT belongs to the key
        if (col == PrimaryKeyCol && !on)
            c.autoincrement = false;
    } else if (role == Qt::EditRole && col == NameCol) {
        const QString name = value.toString();
        if (name == c.name)
            return true;
        // The uses of a name follow the column that has it; a second column of the same name
        // (a slip the checks name) takes the new one alone.
        const QString old = c.name;
        if (!old.isEmpty() && m_design.findColumn(old) == index.row())
            m_design.renameColumn(old, name);
        // The column is looked up anew after the rename. Where renameColumn did not run, this is
        // the only write of the name.
        columnAt(index.row()).name = name;
    } else if (role == Qt::EditRole && textOf(c, col)) {
        *textOf(c, col) = value.toString().trimmed();
    } else {
        // Reached for the generated column, and for name and text columns when the role is not
        // EditRole.
        return false;
    }
    changed();
    return true;
}

Qt::ItemFlags TableColumnsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == GeneratedCol)
        return base;
    if (isFlag(index.column()))
        return base | Qt::ItemIsUserCheckable;
    return base | Qt::ItemIsEditable;
}

QVariant TableColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case NameCol:
        return tr("名称");
    case TypeCol:
        return tr("类型");
    case NotNullCol:
        return QStringLiteral("NOT NULL");
    case PrimaryKeyCol:
        return tr("主键");
    case AutoincrementCol:
        return tr("自增");
    case UniqueCol:
        return tr("唯一");
    case DefaultCol:
        return tr("默认值");
    case CheckCol:
        return QStringLiteral("CHECK");
    case CollateCol:
        return tr("排序规则");
    case GeneratedCol:
        return tr("生成列");
    default:
        return {};
    }
}

int TableColumnsModel::addColumn(int row) {
    // The new column goes after `row`, or to the end when `row` names none: with 3 columns, row 0
    // gives 1 and row -1 gives 3.
    const int at = row < 0 || row >= rowCount() ? rowCount() : row + 1;
    ColumnDesign c;
    // Takes the lowest number whose name is free: with 字段1 and 字段3 present, the new column is 字段2.
    // The search ends because the table has finitely many columns.
    for (int n = 1;; ++n) {
        c.name = tr("字段%1").arg(n);
        if (m_design.findColumn(c.name) < 0)
            break;
    }
    c.type = QStringLiteral("TEXT");
    beginInsertRows({}, at, at);
    m_design.columns.insert(m_design.columns.begin() + at, c);
    endInsertRows();
    Q_EMIT designChanged();
    return at;
}

void TableColumnsModel::removeColumn(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_design.removeColumn(row);
    endRemoveRows();
    // Sent only after endRemoveRows, so that listeners find the views and the design in agreement.
    Q_EMIT designChanged();
}

int TableColumnsModel::moveColumn(int row, int delta) {
    const int to = row + delta;
    // A move past either end changes nothing and returns `row`, so the result is the column's
    // position either way.
    if (row < 0 || row >= rowCount() || to < 0 || to >= rowCount() || delta == 0)
        return row;
    // Qt names the row a moved row goes before.
    beginMoveRows({}, row, row, {}, delta > 0 ? to + 1 : to);
    // One step down from row 1 makes `to` 2 and names 3 to Qt, the row behind the neighbour; one
    // step up from row 2 names 1. Swapping the neighbours gives the order announced.
    std::swap(m_design.columns[static_cast<size_t>(row)],
              m_design.columns[static_cast<size_t>(to)]);
    endMoveRows();
    Q_EMIT designChanged();
    return to;
}

void TableColumnsModel::setTableName(const QString& name) {
    // The comparison is exact, so a change of letter case alone still goes through.
    if (name == m_design.name)
        return;
    // A foreign key of the table to itself follows its name.
    for (ConstraintDesign& k : m_design.constraints)
        if (k.kind == ConstraintDesign::ForeignKey && sameSqlName(k.foreignTable, m_design.name))
            k.foreignTable = name;
    // Set after the loop, which needs the old name to recognise the foreign keys that point back
    // to this table.
    m_design.name = name;
    Q_EMIT designChanged();
}

void TableColumnsModel::setWithoutRowid(bool on) {
    // An unchanged value sends no signal, which spares listeners a needless reload; setStrict and
    // setConstraint do the same.
    if (on == m_design.withoutRowid)
        return;
    m_design.withoutRowid = on;
    Q_EMIT designChanged();
}

void TableColumnsModel::setStrict(bool on) {
    if (on == m_design.strict)
        return;
    m_design.strict = on;
    Q_EMIT designChanged();
}

void TableColumnsModel::addConstraint(const ConstraintDesign& constraint) {
    m_design.constraints.push_back(constraint);
    Q_EMIT designChanged();
}

void TableColumnsModel::setConstraint(int i, const ConstraintDesign& constraint) {
    if (i < 0 || i >= static_cast<int>(m_design.constraints.size()))
        return;
    if (m_design.constraints[static_cast<size_t>(i)] == constraint)
        return;
    m_design.constraints[static_cast<size_t>(i)] = constraint;
    Q_EMIT designChanged();
}

void TableColumnsModel::removeConstraint(int i) {
    if (i < 0 || i >= static_cast<int>(m_design.constraints.size()))
        return;
    // Later constraints move up by one, so an index kept from before may now mean another
    // constraint.
    m_design.constraints.erase(m_design.constraints.begin() + i);
    Q_EMIT designChanged();
}

void TableColumnsModel::changed() {
    // A rename can change the other rows' CHECK expressions too.
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    Q_EMIT designChanged();
}

// Keeps a reference to `design`, not a copy, so `design` must outlive the use of this model. The
// connection has `this` as its context and ends with it.
ConstraintListModel::ConstraintListModel(const TableColumnsModel& design, QObject* parent)
    : QAbstractTableModel(parent), m_design(design) {
    connect(&design, &TableColumnsModel::designChanged, this, [this] {
        // designChanged does not say what changed, so the whole list is reloaded, after column
        // edits too.
        beginResetModel();
        endResetModel();
    });
}

int ConstraintListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_design.design().constraints.size());
}

int ConstraintListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConstraintListModel::data(const QModelIndex& index, int role) const {
    // The tooltip gives the same text as the cell, so a definition too long for its column can
    // still be read in full.
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const ConstraintDesign& c = m_design.design().constraints[static_cast<size_t>(index.row())];
    if (index.column() == KindCol)
        return kindText(c.kind);
    return definitionText(c);
}

QVariant ConstraintListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section == KindCol ? tr("类型") : tr("定义");
}

QString ConstraintListModel::kindText(ConstraintDesign::Kind kind) {
    switch (kind) {
    case ConstraintDesign::PrimaryKey:
        return QStringLiteral("PRIMARY KEY");
    case ConstraintDesign::Unique:
        return QStringLiteral("UNIQUE");
    case ConstraintDesign::Check:
        return QStringLiteral("CHECK");
    case ConstraintDesign::ForeignKey:
        return QStringLiteral("FOREIGN KEY");
    case ConstraintDesign::Other:
        break;
    }
    return tr("其他");
}

// Gives one line per constraint, led by its name if it has one. A foreign key named fk can read
// "fk: (a, b) → t (x, y) ON DELETE CASCADE"; empty parts are left out, so without foreign columns
// the target is just t.
QString ConstraintListModel::definitionText(const ConstraintDesign& c) {
    const QString name = c.name.isEmpty() ? QString() : c.name + QStringLiteral(": ");
    const QString columns =
        QLatin1Char('(') + c.columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    switch (c.kind) {
    case ConstraintDesign::PrimaryKey:
    case ConstraintDesign::Unique:
        return name + columns;
    case ConstraintDesign::Check:
        return name + QLatin1Char('(') + c.check + QLatin1Char(')');
    case ConstraintDesign::ForeignKey: {
        QString s = name + columns + QStringLiteral(" → ") + c.foreignTable;
        if (!c.foreignColumns.isEmpty())
            s += QStringLiteral(" (") + c.foreignColumns.join(QStringLiteral(", ")) +
                 QLatin1Char(')');
        if (!c.onDelete.isEmpty())
            s += QStringLiteral(" ON DELETE ") + c.onDelete;
        if (!c.onUpdate.isEmpty())
            s += QStringLiteral(" ON UPDATE ") + c.onUpdate;
        if (!c.deferrable.isEmpty())
            s += QLatin1Char(' ') + c.deferrable;
        return s;
    }
    case ConstraintDesign::Other:
        break;
    }
    // The text of an Other constraint is returned alone, without the name prefix.
    return c.text;
}
