#pragma once

#include "store/managedobject.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A record of the entity "Destination": one delivery target. Every attribute is a property, so
// controls can bind to it; reads follow the record rules (absent booleans and integers read false
// and 0, an absent config an empty dictionary, absent texts ""). Writes are undoable edits.
class DestinationItem : public ManagedObject
{
    Q_OBJECT
    Q_PROPERTY(QString recid READ recid WRITE setRecid NOTIFY recidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(qint64 order READ order WRITE setOrder NOTIFY orderChanged)
    Q_PROPERTY(bool in_menu READ in_menu WRITE setIn_menu NOTIFY in_menuChanged)
    Q_PROPERTY(bool is_system READ is_system WRITE setIs_system NOTIFY is_systemChanged)
    Q_PROPERTY(QString name_pattern READ name_pattern WRITE setName_pattern NOTIFY name_patternChanged)
    Q_PROPERTY(bool do_compress READ do_compress WRITE setDo_compress NOTIFY do_compressChanged)
    Q_PROPERTY(bool do_overwrite READ do_overwrite WRITE setDo_overwrite NOTIFY do_overwriteChanged)
    Q_PROPERTY(QString tranform READ tranform WRITE setTranform NOTIFY tranformChanged)
    Q_PROPERTY(QVariantMap config READ config WRITE setConfig NOTIFY configChanged)
    Q_PROPERTY(QByteArray image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(QVariant rule READ rule WRITE setRule NOTIFY ruleChanged)
    Q_PROPERTY(QVariant keywords READ keywords WRITE setKeywords NOTIFY keywordsChanged)
    Q_PROPERTY(QVariant category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(QVariant handler_list READ handler_list WRITE setHandler_list NOTIFY handler_listChanged)
    Q_PROPERTY(QImage icon READ icon NOTIFY iconChanged)

public:
    DestinationItem(const EntityDescription &entity, ManagedObjectContext *context);

    // The entity's name in the model.
    static QString entityName() { return QStringLiteral("Destination"); }

    QString recid() const;
    void setRecid(const QString &value);
    QString name() const;
    void setName(const QString &value);
    // The one-letter kind code ("F", "D", "I", "B", "K", "O", "X").
    QString type() const;
    void setType(const QString &value);
    qint64 order() const;
    void setOrder(qint64 value);
    bool in_menu() const;
    void setIn_menu(bool value);
    bool is_system() const;
    void setIs_system(bool value);
    QString name_pattern() const;
    void setName_pattern(const QString &value);
    bool do_compress() const;
    void setDo_compress(bool value);
    bool do_overwrite() const;
    void setDo_overwrite(bool value);
    QString tranform() const;
    void setTranform(const QString &value);
    QVariantMap config() const;
    // An empty dictionary is kept as such; use setValueForKey(QVariant(), "config") to empty the attribute.
    void setConfig(const QVariantMap &value);
    // PNG bytes of the custom icon; empty for none (an empty value clears it). An image larger than
    // maxStoredImageSide either way is stored scaled down to it.
    QByteArray image() const;
    void setImage(const QByteArray &value);
    QVariant rule() const;
    void setRule(const QVariant &value);
    QVariant keywords() const;
    void setKeywords(const QVariant &value);
    QVariant category() const;
    void setCategory(const QVariant &value);
    QVariant handler_list() const;
    void setHandler_list(const QVariant &value);

    // What the destination is shown with: the custom image when it decodes, else the kind's icon (the
    // folder's, the application's, or one we ship where no installed application serves the kind); a
    // null image for "O" without an installed application and for unknown kinds. Looked up afresh on
    // every call, so removed applications and themes are noticed.
    QImage icon() const;

    // The icon of a kind with those settings, without a custom image: what icon() falls back to.
    // With an empty config it is the kind's own icon: the Desktop's folder for "F", none for "O".
    static QImage kindIcon(const QString &type, const QVariantMap &config);
    // The folder a folder-kind destination delivers to: `config.output_dir` when it is an absolute
    // file URL (or path), else the Desktop; a relative one would land wherever the program started.
    static QString outputFolder(const QVariantMap &config);

protected:
    void didChangeValueForKey(const QString &key) override;

signals:
    void recidChanged();
    void nameChanged();
    void typeChanged();
    void orderChanged();
    void in_menuChanged();
    void is_systemChanged();
    void name_patternChanged();
    void do_compressChanged();
    void do_overwriteChanged();
    void tranformChanged();
    void configChanged();
    void imageChanged();
    void ruleChanged();
    void keywordsChanged();
    void categoryChanged();
    void handler_listChanged();
    // Announced after every change of image, type, or the application or folder of config.
    void iconChanged();

private:
    QStringList iconConfig() const;

    // The decoded custom image, kept until image changes: decoding is dear and views draw often.
    mutable QImage m_decodedImage;
    mutable bool m_imageDecoded = false;
    // The config values the icon was last known to depend on; none until first looked at.
    mutable std::optional<QStringList> m_iconConfig;
};
