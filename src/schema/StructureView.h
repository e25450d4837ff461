#pragma once

#include "connection/Connection.h"
#include "schema/FieldGrid.h"

#include <QList>

// Fills the structure grid with the columns of a table as PRAGMA table_info described them:
// blanks the grid at its old size, sets it to one row per field plus the header row, writes the
// header texts, and per field the row number, name, type, default value, "Yes"/"No" for a
// primary key (pk equal to 1) and "Yes"/"No" for NOT NULL (any notnull other than 0).
// Never throws.
void fillStructureGrid(FieldGrid& grid, const QList<FieldRecord>& fields);
