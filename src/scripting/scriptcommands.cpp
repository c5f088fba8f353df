/*
 * Turns the loosely typed arguments of script commands into paths, addresses and settings, and
 * hands them to the scripting host, a web capture or the PDF layout. The helpers normalise the
 * input first: one value or many become a list, a page text is split into its URL and capture
 * parameters, and file items become local paths. The commands then read their arguments by key and
 * answer unusable input with an invalid QVariant.
 */
#include "scripting/scriptcommands.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "scripting/webcontroller.h"
#include "workflows/pdfreformat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Senders may give one item or several: a lone "a.pdf" comes back as a list of one, a missing
// argument as an empty list.
QVariantList listArgument(const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (value.typeId() == QMetaType::QStringList) {
        QVariantList items;
        for (const QString &text : value.toStringList())
            items << text;
        return items;
    }
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString)
        return value.toList();
    return {value};
}

QVariantMap parametersFromBase64(const QString &text)
{
    // Without the abort flag Qt skips characters outside the Base64 alphabet and decodes the rest,
    // so damaged text could pass for other parameters.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object().toVariantMap();
}

} // namespace

PageRequest parsePageURL(const QString &pageUrl)
{
    // In "page", TAB, "e30=" the TAB is at index 4: the first 4 characters are the URL, and the
    // text from index 5 decodes to an empty JSON object.
    const qsizetype tab = pageUrl.indexOf(QLatin1Char('\t'));
    if (tab < 1)
        return {pageUrl, {}};
    return {pageUrl.left(tab), parametersFromBase64(pageUrl.mid(tab + 1))};
}

QString formatPageURL(const QString &urlText, const QVariantMap &parameters)
{
    if (parameters.isEmpty())
        return urlText;
    // Base64 contains no TAB, so parsePageURL() splits at this one as long as urlText has none
    // itself.
    const QByteArray archive = QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact);
    return urlText + QLatin1Char('\t') + QString::fromLatin1(archive.toBase64());
}

QString pathOfItem(const QVariant &item)
{
    // A file URL naming another host is no file of this machine.
    const auto localPath = [](const QUrl &url) {
        const bool local = url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
        return local ? url.toLocalFile() : QString();
    };
    if (item.typeId() == QMetaType::QUrl)
        return localPath(item.toUrl());
    const QString text = item.toString();
    if (text.startsWith(QLatin1String("file:")))
        return localPath(QUrl(text));
    return f(text);
}

QVariant PrintWebView::performDefaultImplementation()
{
    const QVariant value = evaluatedArguments().value(QString(script_keys::page_url));
    if (!value.isValid())
        return {};
    const PageRequest request = parsePageURL(value.toString());
    // Relative text such as "index.html" is a valid QUrl, so the scheme is tested too, before a
    // controller is made.
    const QUrl url(request.urlText, QUrl::StrictMode);
    if (request.urlText.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return {};
    WebController controller;
    // The parameters must be in place before reprintURL(), which reads them while building the
    // view and clears them when it ends.
    controller.setParameters(request.parameters);
    const std::optional<QString> pdf = controller.reprintURL(url);
    if (!pdf)
        return {};
    return QUrl::fromLocalFile(*pdf);
}

QVariant PrintFiles::performDefaultImplementation()
{
    const QString destination = evaluatedArguments().value(QString(script_keys::destination_name)).toString();
    const QVariantList files = listArgument(evaluatedArguments().value(QString(script_keys::file_list)));
    // Read before the default is switched. With no default this is "Ask", and setting "Ask" again
    // afterwards removes the temporary destination.
    std::optional<QString> remembered = host().defaultDestination();
    // Returns before the default is touched, so a destination without files has no effect.
    if (files.isEmpty()) {
        host().printForemostDocument();
        return {};
    }
    if (!destination.isEmpty())
        host().setDefaultDestination(destination);
    else
        remembered.reset();
    host().printDocuments(files);
    if (remembered)
        host().setDefaultDestination(*remembered);
    return {};
}

QVariant SendFiles::performDefaultImplementation()
{
    const QString destination = evaluatedArguments().value(QString(script_keys::destination_name)).toString();
    QStringList paths;
    for (const QVariant &item : listArgument(evaluatedArguments().value(QString(script_keys::file_list)))) {
        // Items that give no path are dropped and the others still go on.
        const QString path = pathOfItem(item);
        if (!path.isEmpty())
            paths << path;
    }
    if (paths.isEmpty())
        return {};
    host().processPDFFiles(host().temporaryCopies(paths), destination);
    return {};
}

QVariant ReformatPDF::performDefaultImplementation()
{
    const QString path = pathOfItem(evaluatedArguments().value(QString(script_keys::file)));
    if (path.isEmpty())
        return {};
    // Missing page settings become an empty map.
    const PageSettings settings = pageSettingsFrom(evaluatedArguments().value(QString(script_keys::page_settings)).toMap());
    const std::optional<QString> result = reprintPDFFile(path, settings);
    if (!result) {
        log_line(QStringLiteral("unable to lay out %1 again").arg(path));
        return {};
    }
    return *result;
}

QVariant TakeScreenShot::performDefaultImplementation()
{
    host().takeScreenShot();
    return {};
}

QVariant SnowPreferences::performDefaultImplementation()
{
    // Tab indexes count from zero.
    host().showPreferences(2);
    return {};
}
