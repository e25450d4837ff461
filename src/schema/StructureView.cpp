#include "schema/StructureView.h"

void fillStructureGrid(FieldGrid& grid, const QList<FieldRecord>& fields) {
    CleanStringGrid(grid);
    const int count = static_cast<int>(fields.size());
    grid.setGridRowCount(count + 1);
    grid.setCell(FieldGrid::NumberCol, 0, QString());
    grid.setCell(FieldGrid::NameCol, 0, QStringLiteral("Name"));
    grid.setCell(FieldGrid::TypeCol, 0, QStringLiteral("Type"));
    grid.setCell(FieldGrid::DefaultCol, 0, QStringLiteral("default value"));
    grid.setCell(FieldGrid::PrimaryCol, 0, QStringLiteral("primary key"));
    grid.setCell(FieldGrid::NotNullCol, 0, QStringLiteral("Not Null"));
    for (int r = 1; r <= count; ++r) {
        const FieldRecord& f = fields[r - 1];
        grid.setCell(FieldGrid::NumberCol, r, QString::number(r));
        grid.setCell(FieldGrid::NameCol, r, f.name);
        grid.setCell(FieldGrid::TypeCol, r, f.type);
        grid.setCell(FieldGrid::DefaultCol, r, f.dflt_value);
        grid.setCell(FieldGrid::PrimaryCol, r, f.pk == 1 ? yesText() : noText());
        // SQLite reports 1 for every NOT NULL column.
        grid.setCell(FieldGrid::NotNullCol, r, f.notnull != 0 ? yesText() : noText());
    }
}
