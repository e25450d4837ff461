#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <optional>

// The language of the user texts. Chinese is the language the program is written in; English
// comes from its translation. One language at a time: the program's texts and Qt's own (the
// standard buttons, the file dialog, the editors' context menus) speak the same one.
enum class InterfaceLanguage { Chinese, English };

// The language a desktop asks for, from its preferred languages as QLocale::uiLanguages() gives
// them (LANGUAGE, LC_ALL and LANG): Chinese for a Chinese desktop and for the C/POSIX locale,
// English for any other.
InterfaceLanguage desktopLanguage(const QStringList& uiLanguages);

// The user's choice in 视图 / 语言, kept in the settings; nothing until one was made.
std::optional<InterfaceLanguage> chosenLanguage();
void setChosenLanguage(InterfaceLanguage language);

// The language a run starts in: the user's choice when one was made, else the desktop's.
InterfaceLanguage startLanguage();

// The language the program speaks now: that of the Translations installed last (Chinese when
// none is).
InterfaceLanguage runningLanguage();

// Installs the translations of `language` in the application for as long as it lives: the
// program's own (English only: the source texts are Chinese) and Qt's (Chinese only: Qt's source
// texts are English).
class Translations {
public:
    explicit Translations(InterfaceLanguage language);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    InterfaceLanguage language() const { return m_language; }
    // Whether each translation was found and installed.
    bool hasProgramTexts() const { return m_programInstalled; }
    bool hasQtTexts() const { return m_qtInstalled; }

private:
    InterfaceLanguage m_language;
    InterfaceLanguage m_before; // what runningLanguage() said before
    QTranslator m_program;
    QTranslator m_qt;
    bool m_programInstalled = false;
    bool m_qtInstalled = false;
};
