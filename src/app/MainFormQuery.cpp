// The query tab.
#include "app/MainForm.h"

void TMainF::QueryBySqlClick() {}
