#pragma once

#include "foundation/error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the destination chooser was answered.
struct DestinationChoice
{
    enum class Answer {
        Chosen,    // destination names the choice (a recid or name)
        Dismissed, // Escape or closing: the job goes nowhere
        Postponed, // the user went to set destinations up first (or nobody answered): keep the job
    };

    static DestinationChoice chosen(const QString &destination) { return {Answer::Chosen, destination}; }
    // Chosen with the chooser's Collect: the batch's jobs are held in the destination's collection.
    static DestinationChoice chosenToCollect(const QString &destination) { return {Answer::Chosen, destination, true}; }
    static DestinationChoice dismissed() { return {Answer::Dismissed, {}}; }
    static DestinationChoice postponed() { return {Answer::Postponed, {}}; }

    bool operator==(const DestinationChoice &other) const = default;

    Answer answer = Answer::Dismissed;
    QString destination;
    bool collect = false;
};

// Everything the program asks or tells the user goes through this port, so that nothing below the
// user interface depends on it: the windowed program installs its dialogs, a headless one answers
// by itself, tests answer from a script.
class MessagesPort
{
public:
    virtual ~MessagesPort() = default;

    // A modal alert with one button; the text's first line is the headline, the rest the body.
    virtual void displayAlert(const QString &text) = 0;
    // A modal alert for an error: its description as headline, its failure reason as body.
    virtual void displayError(const Error &error) = 0;
    // A modal prompt with a text field; none when cancelled or left empty.
    virtual std::optional<QString> displayPrompt(const QString &text, const QString &defaultValue,
                                                 const QString &acceptTitle, const QString &cancelTitle) = 0;
    // A modal question; true for the first button, false for the second (the default).
    virtual bool displayQuestion(const QString &text, const QString &firstTitle, const QString &secondTitle) = 0;
    // A banner in the desktop's notification centre.
    virtual void displayNotification(const QString &title, const QString &text) = 0;
    // A banner that carries a delivered file: clicking it shows the file in the file manager.
    virtual void displayDeliveryNotification(const QString &title, const QString &text, const QString &path) = 0;
    // The save panel, proposing a name (or a path: the panel opens in its folder, with its name
    // filled in) and limited to a file type when one is given: the chosen path, or none.
    virtual std::optional<QString> chooseSavePath(const QString &proposed, const QString &fileType) = 0;
    // The open panel limited to the given file types: the chosen path, or none when cancelled.
    virtual std::optional<QString> chooseOpenPath(const QStringList &fileTypes) = 0;
    // The same panel with several files selectable: the chosen paths, or none when cancelled.
    virtual std::optional<QStringList> chooseOpenPaths(const QStringList &fileTypes) = 0;
    // Whether chooseDestination() can put the question to somebody; when it cannot, a job that
    // needs the chooser must be kept rather than treated as dismissed.
    virtual bool canChooseDestination() const = 0;
    // The destination chooser: the chosen destination (its recid or name), a dismissal (also when
    // nobody can be asked), or the user putting the question off to set destinations up first.
    virtual DestinationChoice chooseDestination() = 0;
};

// The port in use: the one installed last, else the headless port.
MessagesPort &messagesPort();
// Installs a port (not owned; it must outlive its use); null goes back to the headless port.
void setMessagesPort(MessagesPort *port);

// Answers without anybody there: every alert, question and prompt is logged with its full text and
// the answer taken; questions take the default button, prompts, panels and the chooser cancel.
// Banners are logged, and also posted through the banner sender when one is set (a session bus
// may have a notification server even where there is no display).
class HeadlessMessagesPort : public MessagesPort
{
public:
    using BannerSender = std::function<void(const QString &title, const QString &text, const QString &path)>;

    // Banners also go to sender (an empty one: only logged).
    void setBannerSender(BannerSender sender) { m_bannerSender = std::move(sender); }

    void displayAlert(const QString &text) override;
    void displayError(const Error &error) override;
    std::optional<QString> displayPrompt(const QString &text, const QString &defaultValue, const QString &acceptTitle,
                                         const QString &cancelTitle) override;
    bool displayQuestion(const QString &text, const QString &firstTitle, const QString &secondTitle) override;
    void displayNotification(const QString &title, const QString &text) override;
    void displayDeliveryNotification(const QString &title, const QString &text, const QString &path) override;
    std::optional<QString> chooseSavePath(const QString &proposed, const QString &fileType) override;
    std::optional<QString> chooseOpenPath(const QStringList &fileTypes) override;
    std::optional<QStringList> chooseOpenPaths(const QStringList &fileTypes) override;
    bool canChooseDestination() const override { return false; }
    DestinationChoice chooseDestination() override;

private:
    BannerSender m_bannerSender;
};

// A text in double quotes with backslash, quote, line feed, carriage return and tab escaped, so
// that a whole message fits one log line and reads back unambiguously.
QString quotedForLog(const QString &text);
