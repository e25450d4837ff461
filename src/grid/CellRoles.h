#pragma once

#include "connection/ResultSet.h"

#include <QMetaType>
#include <Qt>

// Item data roles of the grids' models beyond Qt's own. The value panel, the copy command and
// the grid's cell painter read cells through them, so that they work alike on both grids.
namespace CellRole {
enum : int {
    // int: the byte limit of a text cell's editor (0: none).
    ByteLimit = Qt::UserRole,
    // CellValue: the whole value the cell holds now. A copy of the value: never read per paint.
    // The data grid also takes one through setData() (TableDataset::setCellValue()).
    Value,
    // bool: the cell shows NULL (a NULL of a cell that is not shown as a placeholder).
    IsNull,
    // int: the CellKind of the cell's column.
    Kind,
    // bool: the cell's value may be set now through setData(Value) or setData(Qt::EditRole).
    Writable,
    // bool: the cell holds a change that is not posted yet.
    Changed,
};
} // namespace CellRole

// The text a grid shows for a NULL cell (grey, see CellRole::IsNull).
inline QString nullCellText() {
    return QStringLiteral("NULL");
}

Q_DECLARE_METATYPE(CellValue)
