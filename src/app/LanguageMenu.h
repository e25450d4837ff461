#pragma once

class Prompts;
class QMenu;
class QWidget;

// 视图 / 语言 (LanguageMenu) in `viewMenu`: two checkable items, 中文 (LanguageChinese) and
// English (LanguageEnglish), the one of this run's language checked. Choosing one keeps it in
// the settings for the next start (the windows are not rebuilt in another language meanwhile)
// and, when it is not the language the program speaks now, says so in a message.
void addLanguageMenu(QMenu* viewMenu, Prompts& prompts, QWidget* parent);
