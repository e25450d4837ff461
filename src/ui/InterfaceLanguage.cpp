#include "ui/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>

namespace {

const char* const kLanguageKey = "interface/language";

InterfaceLanguage g_running = InterfaceLanguage::Chinese;

QSettings settings() {
    return QSettings(QStringLiteral("SqliteWorkbench"), QStringLiteral("SqliteWorkbench"));
}

// The installed translation beside the program (<prefix>/share/sqlite-workbench/translations),
// so that a translator can try a new one without a build; else the copy built into the program.
QString programTranslationFolder() {
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/sqlite-workbench/translations"));
    if (QFileInfo::exists(installed + QStringLiteral("/workbench_en.qm")))
        return installed;
    return QStringLiteral(":/translations");
}

} // namespace

InterfaceLanguage desktopLanguage(const QStringList& uiLanguages) {
    if (uiLanguages.isEmpty())
        return InterfaceLanguage::Chinese;
    const QString first = uiLanguages.first();
    if (first.startsWith(QLatin1String("zh"), Qt::CaseInsensitive) ||
        first.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0 ||
        first.compare(QLatin1String("POSIX"), Qt::CaseInsensitive) == 0)
        return InterfaceLanguage::Chinese;
    return InterfaceLanguage::English;
}

std::optional<InterfaceLanguage> chosenLanguage() {
    const QString value = settings().value(QLatin1String(kLanguageKey)).toString();
    if (value == QLatin1String("zh_CN"))
        return InterfaceLanguage::Chinese;
    if (value == QLatin1String("en"))
        return InterfaceLanguage::English;
    return std::nullopt;
}

void setChosenLanguage(InterfaceLanguage language) {
    settings().setValue(QLatin1String(kLanguageKey), language == InterfaceLanguage::English
                                                         ? QStringLiteral("en")
                                                         : QStringLiteral("zh_CN"));
}

InterfaceLanguage startLanguage() {
    return chosenLanguage().value_or(desktopLanguage(QLocale::system().uiLanguages()));
}

InterfaceLanguage runningLanguage() {
    return g_running;
}

Translations::Translations(InterfaceLanguage language)
    : m_language(language), m_before(g_running) {
    g_running = language;
    if (language == InterfaceLanguage::English) {
        m_programInstalled =
            m_program.load(QStringLiteral("workbench_en"), programTranslationFolder()) &&
            QCoreApplication::installTranslator(&m_program);
    } else {
        m_qtInstalled = m_qt.load(QStringLiteral("qtbase_zh_CN"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                        QCoreApplication::installTranslator(&m_qt);
    }
}

Translations::~Translations() {
    g_running = m_before;
    if (m_programInstalled)
        QCoreApplication::removeTranslator(&m_program);
    if (m_qtInstalled)
        QCoreApplication::removeTranslator(&m_qt);
}
