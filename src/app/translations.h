#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

class QCoreApplication;

// The program's translations and Qt's own (the standard buttons, the command line's options) for
// one locale, installed into the application while this object lives. A text without a translation
// for the locale, or a locale without a catalogue, shows the English text of the code.
class Translations
{
public:
    // Where the program's catalogues are: share/tolvaran/translations below the program's prefix.
    static QString programFolder();

    // Loads the catalogues for the locale's languages in their order of preference (QLocale::system()
    // follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG) and installs those found. Returns whether the
    // program's own catalogue was found.
    bool install(const QLocale &locale, const QString &programFolder);

    Translations() = default;
    ~Translations();
    Translations(const Translations &) = delete;
    Translations &operator=(const Translations &) = delete;

private:
    QTranslator m_program;
    QTranslator m_qt;
};
