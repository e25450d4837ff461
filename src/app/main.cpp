#include "app/AppWindows.h"
#include "app/MainForm.h"
#include "ui/InterfaceLanguage.h"
#include "ui/QtPrompts.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Desktops match the window to its desktop entry (its icon and name) by this id.
    QGuiApplication::setDesktopFileName(
        QStringLiteral("io.github.sqliteworkbench.SqliteWorkbench"));
    // The user's data folder (the query history) is named after the program.
    QCoreApplication::setApplicationName(QStringLiteral("sqlite-workbench"));
    // One language for the whole run, installed before the first window is made.
    const Translations translations(startLanguage());
    QtPrompts prompts;
    AppWindows windows(prompts);
    windows.MainF->show();
    // A database file named on the command line ("Open with", a file manager) opens at once.
    windows.MainF->openFromArguments(QApplication::arguments().mid(1));
    return QApplication::exec();
}
