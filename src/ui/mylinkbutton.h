#pragma once

#include <QPushButton>
#include <QString>
#include <QUrl>

#include "foundation/globalenv.h"

class Settings;

// A button drawn as a link that opens its link with the desktop's handler. "${name}" references in
// the link are filled in from the settings (then the path variables and the environment); text
// with "://" after its first character is a web address, anything else a file path (absolute, or
// from "~"). A button
// without a link, or whose link comes to nothing, does nothing.
class MYLinkButton : public QPushButton
{
    Q_OBJECT

public:
    explicit MYLinkButton(QWidget *parent = nullptr);
    MYLinkButton(const QString &title, const QString &link, QWidget *parent = nullptr);

    QString link() const { return m_link; }
    void setLink(const QString &link);
    // The settings the link's references are filled in from (not owned); none: only the path
    // variables and the environment.
    void setSettings(const Settings *settings) { m_settings = settings; }

    // What the link stands for once expanded; empty when it stands for nothing.
    static QUrl linkTarget(const QString &link, const VariableLookup &values);
    QUrl target() const;

    // Opens the target; false when there is none or the desktop could not be asked.
    bool openLink();

private:
    QString m_link;
    const Settings *m_settings = nullptr;
};
