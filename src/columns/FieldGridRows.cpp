#include "columns/FieldGridRows.h"

#include "schema/FieldGrid.h"

void deleteGridRow(FieldGrid& grid, int row) {
    const int rows = grid.gridRowCount();
    if (row < 1 || row >= rows)
        return;
    for (int r = row; r + 1 < rows; ++r)
        for (int c = 0; c < FieldGrid::ColCount; ++c)
            grid.setCell(c, r, grid.cell(c, r + 1));
    grid.setGridRowCount(rows - 1);
}
