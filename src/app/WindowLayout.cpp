#include "app/WindowLayout.h"

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QStringList>

namespace {

QSettings settings() {
    return QSettings(QStringLiteral("SqliteWorkbench"), QStringLiteral("SqliteWorkbench"));
}

// The window's splitters (not those of its dialogs), each under a name that stays from one run
// to the next: the names of the widgets it lies in, and its place among the splitters there.
QHash<QString, QSplitter*> splitters(const QMainWindow& window) {
    QHash<QString, QSplitter*> out;
    QHash<QString, int> counts;
    for (QSplitter* s : window.findChildren<QSplitter*>()) {
        QStringList path;
        bool inDialog = false;
        for (const QObject* p = s->parent(); p && p != &window; p = p->parent()) {
            inDialog = inDialog || qobject_cast<const QDialog*>(p);
            if (!p->objectName().isEmpty())
                path.prepend(p->objectName());
        }
        if (inDialog)
            continue;
        const QString where = path.join(QLatin1Char('/'));
        out.insert(where + QLatin1Char('#') + QString::number(counts[where]++), s);
    }
    return out;
}

} // namespace

namespace WindowLayout {

void save(const QMainWindow& window) {
    QSettings s = settings();
    s.beginGroup(QStringLiteral("window"));
    s.setValue(QStringLiteral("geometry"), window.saveGeometry());
    s.setValue(QStringLiteral("state"), window.saveState());
    s.beginGroup(QStringLiteral("splitters"));
    const QHash<QString, QSplitter*> all = splitters(window);
    for (auto it = all.begin(); it != all.end(); ++it)
        s.setValue(it.key(), it.value()->saveState());
}

void restore(QMainWindow& window) {
    QSettings s = settings();
    s.beginGroup(QStringLiteral("window"));
    if (!s.contains(QStringLiteral("geometry")))
        return; // the very first start: the window as built
    window.restoreGeometry(s.value(QStringLiteral("geometry")).toByteArray());
    window.restoreState(s.value(QStringLiteral("state")).toByteArray());
    s.beginGroup(QStringLiteral("splitters"));
    const QHash<QString, QSplitter*> all = splitters(window);
    for (auto it = all.begin(); it != all.end(); ++it)
        if (s.contains(it.key()))
            it.value()->restoreState(s.value(it.key()).toByteArray());
}

} // namespace WindowLayout
