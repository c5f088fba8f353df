#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Settings;

// The screenshot job: the user captures an area of the screen, which becomes a one-page PDF named
// like a print job ("<pid>-D3F2UG-ScreenShot.pdf" in the private temporary folder, <pid> being the
// capturing shell's process number) and goes to the job processing. The page is the capture's size
// at 96 pixels per inch, so it prints as large as it looked on the screen; the PDF stays in the
// folder after processing.
class ScreenCapture : public QObject
{
    Q_OBJECT

public:
    // Hands captured files on: the paths and the destination's name or identifier, empty for the
    // destination chooser.
    using ProcessCallback = std::function<void(const QStringList &paths, const QString &destination)>;

    ScreenCapture(Settings &settings, ProcessCallback process, QObject *parent = nullptr);

    // Runs the interactive capture (blocking until the user finishes or cancels) and, when it wrote
    // a file, schedules processScreenShop() with the PDF for the next turn of the event loop. A
    // cancelled or failed capture leaves no file and does nothing else.
    Q_INVOKABLE void takeScreenShot();
    // Hands the one file to the job processing towards the setting "screenshot_destination_name".
    Q_INVOKABLE void processScreenShop(const QString &path);

private:
    Settings &m_settings;
    ProcessCallback m_process;
};
