#include "app/AppWindows.h"
#include "app/MainForm.h"
#include "ui/QtPrompts.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QtPrompts prompts;
    AppWindows windows(prompts);
    windows.MainF->show();
    // A database file named on the command line ("Open with", a file manager) opens at once.
    windows.MainF->openFromArguments(QApplication::arguments().mid(1));
    return QApplication::exec();
}
