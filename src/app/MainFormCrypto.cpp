// Encrypting, decrypting and re-keying the open database.
#include "app/MainForm.h"

void TMainF::N9Click() {}

void TMainF::N10Click() {}

void TMainF::N11Click() {}
