/*
 * Loads Qt's and the program's catalogues for one locale, installs those found and removes both
 * translators at destruction.
 */
#include "app/translations.h"

#include "foundation/globalenv.h"

#include <QCoreApplication>
#include <QLibraryInfo>

QString Translations::programFolder()
{
    return GlobalEnv::installPrefix() + QStringLiteral("/share/tolvaran/translations");
}

bool Translations::install(const QLocale &locale, const QString &programFolder)
{
    // The first of the locale's languages with a catalogue wins; English needs none.
    if (m_qt.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_qt);
    // Installed after Qt's, so searched first: the program's text wins over Qt's.
    const bool found = m_program.load(locale, QStringLiteral("tolvaran"), QStringLiteral("_"), programFolder);
    if (found)
        QCoreApplication::installTranslator(&m_program);
    return found;
}

Translations::~Translations()
{
    // Removing a translator that was never installed only returns false, so nothing is checked.
    QCoreApplication::removeTranslator(&m_program);
    QCoreApplication::removeTranslator(&m_qt);
}
