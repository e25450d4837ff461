#pragma once

class FieldGrid;

// Removes data row `row` of a field grid: every later row moves up one place, all six cells
// (the row-number cell too, so the numbers are not recomputed), and the row count drops by one.
// When the row count drops below the current row, the current row becomes the new last row.
// A row outside the data rows changes nothing.
void deleteGridRow(FieldGrid& grid, int row);
