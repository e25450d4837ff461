#include "app/AppWindows.h"
#include "app/MainForm.h"
#include "ui/QtPrompts.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QtPrompts prompts;
    AppWindows windows(prompts);
    windows.MainF->show();
    return QApplication::exec();
}
