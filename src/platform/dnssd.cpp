/*
 * Gives the process one access point to DNS-SD and a fallback that publishes and finds nothing.
 * dnsSd returns the installed implementation or that fallback, whose publications and browsers
 * report through queued calls, so their signals need a running event loop.
 */
#include "platform/dnssd.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

class NoPublication final : public DnsSdPublication
{
public:
    explicit NoPublication(const QString &name)
        : m_name(name)
    {
        // Nobody can be connected while the constructor runs, so a direct emit would go unheard.
        // The queued call is tied to this object and is dropped if the publication is deleted
        // first.
        QMetaObject::invokeMethod(
            this, [this] { emit failed(QStringLiteral("DNS-SD is not available on this system")); }, Qt::QueuedConnection);
    }

    QString name() const override { return m_name; }
    void updateTxt(const QList<QByteArray> &) override { }

private:
    QString m_name;
};

class NoBrowser final : public DnsSdBrowser
{
public:
    NoBrowser()
    {
        QMetaObject::invokeMethod(this, [this] { emit allForNow(); }, Qt::QueuedConnection);
    }
};

// Nothing can be published or found: what a machine without a DNS-SD daemon offers.
class NoDnsSd final : public DnsSd
{
public:
    bool isAvailable() const override { return false; }

    std::unique_ptr<DnsSdPublication> publish(const DnsSdService &service) override
    {
        return std::make_unique<NoPublication>(service.name);
    }

    std::unique_ptr<DnsSdBrowser> browse(const QString &, const QString &) override { return std::make_unique<NoBrowser>(); }

    void resolve(const DnsSdService &, Resolved done) override
    {
        // Queued so that done runs after resolve has returned; without an application object it is
        // called directly.
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        else
            done(std::nullopt);
    }
};

DnsSd *installed = nullptr;

} // namespace

DnsSd &dnsSd()
{
    static NoDnsSd none;
    return installed ? *installed : none;
}

void setDnsSd(DnsSd *implementation)
{
    installed = implementation;
}
