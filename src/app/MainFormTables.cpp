// The new-table and drop-table commands.
#include "app/MainForm.h"

void TMainF::N6Click() {}

void TMainF::N7Click() {}
