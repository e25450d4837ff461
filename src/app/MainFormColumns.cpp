// The column commands of the structure tab.
#include "app/MainForm.h"

void TMainF::AddFiledClick() {}

void TMainF::DeleteFieldClick() {}

void TMainF::ModifyFieldClick() {}
