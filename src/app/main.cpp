#include "app/MainForm.h"
#include "ui/QtPrompts.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QtPrompts prompts;
    TMainF mainF(prompts);
    mainF.show();
    return QApplication::exec();
}
