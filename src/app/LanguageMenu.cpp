#include "app/LanguageMenu.h"

#include "ui/InterfaceLanguage.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

void addLanguageMenu(QMenu* viewMenu, Prompts& prompts, QWidget* parent) {
    QMenu* menu = viewMenu->addMenu(QCoreApplication::translate("LanguageMenu", "语言"));
    menu->setObjectName(QStringLiteral("LanguageMenu"));
    auto* group = new QActionGroup(menu);
    const struct {
        const char* name;
        QString text;
        InterfaceLanguage language;
    } items[] = {
        {"LanguageChinese", QCoreApplication::translate("LanguageMenu", "中文"),
         InterfaceLanguage::Chinese},
        {"LanguageEnglish", QCoreApplication::translate("LanguageMenu", "English"),
         InterfaceLanguage::English},
    };
    for (const auto& item : items) {
        QAction* action = menu->addAction(item.text);
        action->setObjectName(QLatin1String(item.name));
        action->setCheckable(true);
        action->setChecked(item.language == runningLanguage());
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu,
                         [&prompts, parent, language = item.language, text = item.text] {
                             setChosenLanguage(language);
                             if (language == runningLanguage())
                                 return;
                             prompts.message(parent, QCoreApplication::translate(
                                                         "LanguageMenu",
                                                         "下次启动程序时，界面语言将改为：%1。")
                                                         .arg(text));
                         });
    }
}
