#pragma once

class QMainWindow;

// What the user arranged in the main window, kept in the settings from one run to the next: the
// window's size and place, its docks (the value panel's among them) and the sizes of every
// splitter in it. Nothing kept yet (the very first start) leaves the window as it was built.
namespace WindowLayout {

void save(const QMainWindow& window);
void restore(QMainWindow& window);

} // namespace WindowLayout
