/*
 * Shows a dataset's rows in a grid and carries edits back to it. The dataset's signals are passed
 * on as source resets, inserts, removals and changes, while reads go through sourceData() by
 * dataset row. setData() writes to the dataset and turns a thrown AppError into a message and a
 * false result. For Memo columns, showsMemoText() switches the displayed text, the editor's text,
 * the way of writing and the editable flag together, so these have to stay in step.
 */
#include "grid/TableGridModel.h"

#include "connection/AppError.h"
#include "connection/SqliteText.h"
#include "rows/CellKind.h"
#include "grid/CellEditorFit.h"
#include "grid/CellRoles.h"
#include "rows/TableDataset.h"
#include "rows/ValueText.h"

TableGridModel::TableGridModel(TableDataset& dataset, QObject* parent)
    : WindowedTableModel(parent), m_dataset(dataset) {
    // Each "about to" signal opens a change that its partner closes. totalRows() asks the dataset
    // directly, so the begin call has to come before the dataset's count changes.
    connect(&m_dataset, &TableDataset::aboutToReset, this, [this] { beginSourceReset(); });
    connect(&m_dataset, &TableDataset::reset, this, [this] {
        // After a reset the remembered number may name another row or none; -1 keeps the next
        // stateChanged from announcing a stale header section.
        m_markedRow = -1;
        endSourceReset();
    });
    connect(&m_dataset, &TableDataset::aboutToInsertRows, this,
            [this](std::int64_t first, std::int64_t count) { beginSourceInsert(first, count); });
    connect(&m_dataset, &TableDataset::rowsInserted, this, [this] { endSourceInsert(); });
    connect(&m_dataset, &TableDataset::aboutToRemoveRow, this,
            [this](std::int64_t row) { beginSourceRemove(row, 1); });
    connect(&m_dataset, &TableDataset::rowRemoved, this, [this] { endSourceRemove(); });
    connect(&m_dataset, &TableDataset::rowsChanged, this,
            [this](std::int64_t first, std::int64_t last) { sourceRowsChanged(first, last); });
    connect(&m_dataset, &TableDataset::stateChanged, this, [this] {
        // Re-mark the current row in the vertical header.
        const std::int64_t old = m_markedRow;
        // Old and new row are both announced, even when they are the same one: when browsing turns
        // to editing on row 7, the row stays but its mark changes from ▶ to ✎.
        m_markedRow = m_dataset.currentRow();
        if (old >= 0)
            sourceHeaderChanged(old, old);
        if (m_markedRow >= 0)
            sourceHeaderChanged(m_markedRow, m_markedRow);
    });
}

void TableGridModel::setShowsText(bool on) {
    if (on == m_showsText)
        return;
    m_showsText = on;
    // The signal names no roles, which in Qt means that all of them may have changed; the switch
    // affects the display text, the edit text and IsNull alike.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool TableGridModel::showsMemoText(int col) const {
    return m_showsText && m_dataset.column(col).type.kind == CellKind::Memo;
}

std::int64_t TableGridModel::totalRows() const {
    return m_dataset.rowCount();
}

int TableGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_dataset.columnCount();
}

QVariant TableGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    return sourceData(sourceRow(index.row()), index.column(), role);
}

QVariant TableGridModel::sourceData(std::int64_t at, int col, int role) const {
    if (at < 0 || at >= totalRows() || col < 0 || col >= columnCount())
        return {};
    const std::int64_t row = at;
    const CellType& type = m_dataset.column(col).type;
    const bool memoText = showsMemoText(col);
    // A NULL shows as a grey NULL, but in the cells shown as placeholders.
    auto showsNull = [&] {
        // Called only by the roles that need it, so asking for alignment or kind does not look at
        // the cell's value.
        return (memoText || isEditableKind(type.kind)) && m_dataset.isNull(row, col);
    };
    switch (role) {
    case Qt::DisplayRole:
        if (showsNull())
            return nullCellText();
        return memoText ? m_dataset.memoText(row, col) : m_dataset.displayText(row, col);
    case Qt::EditRole:
        // A long text's editor starts with the whole text.
        return memoText ? valueText(m_dataset.cellValue(row, col)) : m_dataset.editText(row, col);
    case Qt::TextAlignmentRole:
        if (isNumericKind(type.kind))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case CellRole::ByteLimit:
        // Kinds other than Text answer 0; tooLongToEdit() likewise counts only a maxBytes above 0
        // as a limit.
        return type.kind == CellKind::Text ? type.maxBytes : 0;
    case CellRole::Value:
        return QVariant::fromValue(m_dataset.cellValue(row, col));
    case CellRole::IsNull:
        return showsNull();
    case CellRole::Kind:
        return static_cast<int>(type.kind);
    case CellRole::Writable:
        return m_dataset.isWritable() && !m_dataset.column(col).generated;
    case CellRole::Changed:
        return m_dataset.isCellChanged(row, col);
    default:
        return {};
    }
}

bool TableGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if ((role != Qt::EditRole && role != CellRole::Value) || !index.isValid() ||
        index.row() >= rowCount() || index.column() >= columnCount())
        return false;
    const std::int64_t row = sourceRow(index.row());
    const int col = index.column();
    try {
        // This role carries a whole CellValue, which goes in without the text conversions of the
        // branches below.
        if (role == CellRole::Value)
            m_dataset.setCellValue(row, col, value.value<CellValue>());
        else if (showsMemoText(col)) {
            // A long text is set as text (UTF-8) unless it is typed back as it reads: a text
            // stored in another encoding keeps its bytes then. The editor keeps lines, not their
            // ends: a text whose lines all end in CR LF keeps CR LF.
            QString text = value.toString();
            const QString stored = valueText(m_dataset.cellValue(row, col));
            QString lines = stored;
            lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            const bool crlf = lines.size() < stored.size() && !lines.contains(QLatin1Char('\r'));
            // A text that already holds a CR stays as it came: replacing its LFs would turn CR LF
            // into CR CR LF.
            if (crlf && !text.contains(QLatin1Char('\r')))
                text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            if (text != stored)
                m_dataset.setCellValue(row, col, CellValue::fromText(text));
        } else
            m_dataset.setCellText(row, index.column(), value.toString());
    } catch (const AppError& e) {
        // Only AppError counts as a refused edit; other exceptions leave this function. The
        // message is dropped when no handler is set.
        if (m_onError)
            m_onError(e.message());
        return false;
    }
    return true;
}

QVariant TableGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal)
        return section < columnCount() ? readableName(m_dataset.column(section).name) : QVariant();
    // `section` is a view row and currentRow() a dataset row, hence the mapping before they are
    // compared. Rows other than the current one get an empty string as their header.
    if (sourceRow(section) != m_dataset.currentRow())
        return QString();
    switch (m_dataset.state()) {
    case TableDataset::State::Editing:
        return QStringLiteral("✎");
    case TableDataset::State::Inserting:
        return QStringLiteral("✱");
    default:
        return QStringLiteral("▶");
    }
}

Qt::ItemFlags TableGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const int col = index.column();
    // A column the dataset does not have must not be asked about below; such an index stays
    // selectable but not editable.
    if (col >= columnCount())
        return f;
    // Where the dataset itself does not offer the column for editing, a Memo cell can still be
    // edited while its text is shown. That depends on the single cell, as one Memo column can hold
    // both texts and blobs.
    if (m_dataset.isEditable(col))
        f |= Qt::ItemIsEditable;
    else if (showsMemoText(col) && !m_dataset.isReadOnly() && !m_dataset.isFrozen() &&
             m_dataset.valueType(sourceRow(index.row()), col) != CellValue::Type::Blob)
        f |= Qt::ItemIsEditable;
    return f;
}

QString TableGridModel::tooLongToEdit(const QModelIndex& index) const {
    if (!index.isValid() || index.column() >= columnCount())
        return {};
    const CellType& type = m_dataset.column(index.column()).type;
    // A text cell with a byte limit edits at most that many bytes of its value.
    const bool bounded = type.kind == CellKind::Text && type.maxBytes > 0;
    if (!bounded) {
        // A character takes at most 3 bytes of UTF-8 (4 for a pair of UTF-16 characters).
        const qsizetype bytes =
            m_dataset.cellValue(sourceRow(index.row()), index.column()).bytes.size();
        // Past this size the value cannot fit, whatever its characters: if the limit were 1000,
        // 3001 bytes would make at least 1001 characters. A smaller size settles nothing, as 3000
        // bytes of ASCII are 3000 characters, so the text itself is measured below.
        if (bytes > 3 * kCellEditorChars)
            return tr("这个值有 %1，超过了单元格编辑框的 %2 个字符；已在值面板中打开")
                .arg(shortByteSize(bytes))
                .arg(kCellEditorChars);
    }
    // The EditRole text is what an editor would start with. Text cells with a byte limit come
    // straight here.
    return tooLongForCellEditor(data(index, Qt::EditRole).toString());
}
