#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// Delivers one job file to one destination: names the output from the destination's pattern,
// optionally compresses and transforms it, and copies it into the target folder under the rules
// for existing files. It is the processor of the folder kinds and the base of every other
// processor, which usually replace only outputDir() and copyTempFile(). The job loop creates one
// per job, sets the properties (do_compress, do_overwrite, tranform, name_pattern, config, then
// context) and calls processFile() once. Main thread only: the save panel and the filter's
// alerts run modally.
class CopyFileProcessor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool do_compress READ do_compress WRITE setDo_compress)
    Q_PROPERTY(bool do_overwrite READ do_overwrite WRITE setDo_overwrite)
    Q_PROPERTY(QString name_pattern READ name_pattern WRITE setName_pattern)
    Q_PROPERTY(QString tranform READ tranform WRITE setTranform)
    Q_PROPERTY(QVariantMap config READ config WRITE setConfig)
    Q_PROPERTY(QVariantMap context READ context WRITE setContext)
    Q_PROPERTY(QString resultFile READ resultFile WRITE setResultFile)

public:
    // The longest file name the file systems we deliver to accept, in UTF-8 bytes.
    static constexpr qsizetype maxFileNameBytes = 255;

    explicit CopyFileProcessor(QObject *parent = nullptr);
    ~CopyFileProcessor() override;

    // Posts the banner titled "Tolvaran" with the text; a non-empty path travels with it, so that
    // clicking the banner reveals that file.
    void notifySucessTitle(const QString &text, const QString &path = QString()) const;

    // The folder to deliver into: the path of the file URL in config's "output_dir", else the
    // desktop folder. Empty stops the job (a subclass tells the user why before it says so).
    virtual QString outputDir();

    // The delivered file's name for a job file's name. Everything up to and including the first
    // "-D3F2UG-" goes; without that marker and without a pattern a usable name comes back as it
    // is. Otherwise the pattern is filled in ("%t", "%u", "%h", or the placeholders of
    // namepattern.h), the job's extension is added when the result has none (and takes the place
    // of a ".pdf" the pattern gives a PostScript job), unsafe characters are replaced, leading dots
    // go unless the pattern itself starts with one, and the name is cut to maxFileNameBytes keeping
    // its extension. An empty title fills in as "Untitled", and a name of nothing but dots or
    // nothing but an extension gets "Untitled" before it. The result is always one plain
    // component: never empty, ".", ".." or holding "/" or NUL, and never hidden by the job.
    QString sanitizeName(const QString &name) const;

    // Delivers the job file: true only when a file now stands at resultFile() for it. False when
    // the job file is gone, there is no target folder, the target folder cannot be made, the user
    // cancelled the save panel, or the copy failed; each failure but the cancelled panel and a
    // missing folder from outputDir() leaves one log line. A failed compression or filter does not
    // fail the job: the unchanged file is delivered. Never throws.
    virtual bool processFile(const QString &path);

    // Puts the prepared file at the target path, or where the save panel says when config's
    // "ask_to_confim" is on; true when the copy was made. May throw InternalError when the target
    // folder cannot be made (processFile catches it).
    virtual bool copyTempFile(const QString &preparedPath, const QString &targetPath);

    // A job known by its checked bytes rather than by a file of its own: a spool job, whose name
    // in the shared folder proves nothing.
    struct CheckedJob
    {
        QString path;                           // where it lies; its name names the delivery
        std::function<bool(int out)> writeInto; // writes its bytes, from the start, into the open file
        std::function<QString()> privateCopy;   // its bytes as a private file; empty when none can be made
    };
    // Delivers a checked job. A folder copy that neither compresses nor filters writes the job's
    // bytes once, straight into the target folder under no name (or a hidden one), and only then
    // gives them their name; every other delivery gets the private copy through processFile().
    // The result is processFile()'s.
    bool processCheckedJob(const CheckedJob &job);

    bool do_compress() const { return m_do_compress; }
    void setDo_compress(bool value) { m_do_compress = value; }
    bool do_overwrite() const { return m_do_overwrite; }
    void setDo_overwrite(bool value) { m_do_overwrite = value; }
    QString name_pattern() const { return m_name_pattern; }
    void setName_pattern(const QString &value) { m_name_pattern = value; }
    QString tranform() const { return m_tranform; }
    void setTranform(const QString &value) { m_tranform = value; }
    QVariantMap config() const { return m_config; }
    void setConfig(const QVariantMap &value) { m_config = value; }
    QVariantMap context() const { return m_context; }
    void setContext(const QVariantMap &value) { m_context = value; }
    // The recid of the destination delivered to; its counter numbers the names of %{counter}.
    QString destinationId() const { return m_destinationId; }
    void setDestinationId(const QString &value) { m_destinationId = value; }
    // True when processFile() failed because the user cancelled the save panel.
    bool cancelled() const { return m_cancelled; }
    // The path the job was last delivered to, or tried to be.
    QString resultFile() const { return m_resultFile; }
    void setResultFile(const QString &value) { m_resultFile = value; }

    // Gives the main loop one pass and tells whether the batch goes on; processors that wait for
    // the user or the devices ask it between steps, so that Stop is honoured. The job loop sets its
    // own; without one the pass is given and the answer is always yes.
    using RunningCheck = std::function<bool()>;
    void setRunningCheck(RunningCheck check) { m_runningCheck = std::move(check); }

protected:
    // True for a CopyFileProcessor itself, false for every subclass (they post their own banners).
    bool isPlainCopyProcessor() const;
    bool is_running() const;
    // A new folder in the private temporary folder; empty (and one log line) when none can be made.
    static QString newTemporaryFolder();
    // Copies the file to the path, which must be free; false (and one log line) when that fails.
    static bool copyTo(const QString &source, const QString &destination);

private:
    // What the final copy copies: the prepared file at path, or, when writeInto is set, the
    // bytes of the checked job at path.
    struct CopySource
    {
        QString path;
        std::function<bool(int out)> writeInto;
    };

    QString preparedForCompression(const QString &jobPath) const;
    QString filledPattern() const;
    bool placeCopy(const CopySource &source, const QString &targetPath);

    bool m_do_compress = false;
    bool m_do_overwrite = false;
    QString m_name_pattern;
    QString m_tranform;
    QVariantMap m_config;
    QVariantMap m_context;
    QString m_resultFile;
    bool m_cancelled = false;
    QString m_destinationId;
    // The job file being delivered, for patterns that read it.
    QString m_jobFile;
    bool m_jobIsPrivateCopy = false; // the file processFile() was given is a private copy of a checked job
    RunningCheck m_runningCheck;
};
