#include "schema/StructureView.h"

void fillStructureGrid(FieldGrid& grid, const QList<FieldRecord>& fields) {
    CleanStringGrid(grid);
    const int count = static_cast<int>(fields.size());
    grid.setGridRowCount(count + 1);
    writeFieldGridHeader(grid);
    for (int r = 1; r <= count; ++r) {
        const FieldRecord& f = fields[r - 1];
        grid.setCell(FieldGrid::NumberCol, r, QString::number(r));
        // SQLite reports 1 for every NOT NULL column.
        writeFieldRow(grid, r, f.name, f.type, f.dflt_value, f.pk == 1, f.notnull != 0);
    }
}
