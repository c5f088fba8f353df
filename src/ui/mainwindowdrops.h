#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QMainWindow;
class QMimeData;
class QWidget;

// Files dropped anywhere on the main window are delivered like files opened with the program:
// the PDF documents among them are copied (the user's files stay as they are) and the copies go
// to the job loop as one batch without a destination, so the chooser asks where (the job loop lets
// each copy go once its job is over, or keeps it in Failed Jobs when it failed); the batch starts
// on the next turn of the main loop, once the drop has ended. What is refused (a folder, a file
// that is gone, anything that is no PDF) is named with its reason on the window's status line.
// Lists with drop rules of their own (the destination list) keep their drops.
class MainWindowDrops : public QObject
{
    Q_OBJECT

public:
    // The job loop: the paths of one batch and its destination (empty for none).
    using ProcessPDFFiles = std::function<bool(const QStringList &paths, const QString &destination)>;
    // How long a refusal stays on the status line.
    static constexpr int refusalShownMs = 30'000;

    // The window must outlive this object (it is usually its parent).
    MainWindowDrops(QMainWindow *window, ProcessPDFFiles processPDFFiles, QObject *parent = nullptr);
    ~MainWindowDrops() override;

    // The widget and everything in it handle their own drops.
    void keepOwnDrops(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takesDrag(QWidget *target, const QMimeData *data) const;
    void deliver(const QStringList &paths);

    QMainWindow *m_window;
    ProcessPDFFiles m_processPDFFiles;
    QList<QPointer<QWidget>> m_ownDrops;
};
