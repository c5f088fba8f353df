/*
 * Turns the text of a filter file into the argument list for Ghostscript. load() reads and decodes
 * the file, parse() cuts it into keys and values, and set() finds the field for a key and converts
 * the value with a helper that returns nothing for a bad one. A field changes only when its value
 * was accepted, so the filter holds usable settings at every point, beginning with the defaults.
 * ghostscriptArguments() then reads the fields without changing them. Object streams are requested
 * only if the setting, the compatibility level and the gs version all allow them.
 */
#include "workflows/compressionfilter.h"

#include "foundation/log.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <tuple>

namespace {

// A filter file is a few dozen lines; anything far larger is not one.
constexpr qint64 maximumFilterFileSize = 64 * 1024;

// Nothing means neither yes nor no, which callers report as a bad value and must not take for
// false. Case is ignored; "1" and "0" are not accepted.
std::optional<bool> parseBoolean(const QString &value)
{
    const QString v = value.toLower();
    if (v == u"yes" || v == u"true" || v == u"on")
        return true;
    if (v == u"no" || v == u"false" || v == u"off")
        return false;
    return std::nullopt;
}

std::optional<int> parseInteger(const QString &value, int lowest, int highest)
{
    // toInt() also clears ok when the number overflows an int. Both bounds are inclusive: for 9 to
    // 2400, "9" passes while "8" and "150.5" do not.
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < lowest || number > highest)
        return std::nullopt;
    return number;
}

std::optional<double> parseFactor(const QString &value, double lowest, double highest)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !(number >= lowest && number <= highest))
        return std::nullopt;
    return number;
}

std::optional<CompressionFilter::Method> parseMethod(const QString &value)
{
    const QString v = value.toLower();
    if (v == u"bicubic")
        return CompressionFilter::Method::Bicubic;
    if (v == u"average")
        return CompressionFilter::Method::Average;
    if (v == u"subsample")
        return CompressionFilter::Method::Subsample;
    return std::nullopt;
}

// Flate suits every kind of image; the other encodings belong either to colour and gray or to
// one-bit images. A mismatch such as "jpeg" for mono is a bad value, not an unknown key.
std::optional<CompressionFilter::Encoding> parseEncoding(const QString &value, bool monochrome)
{
    const QString v = value.toLower();
    if (v == u"flate")
        return CompressionFilter::Encoding::Flate;
    if (!monochrome && v == u"jpeg")
        return CompressionFilter::Encoding::Jpeg;
    if (!monochrome && v == u"auto")
        return CompressionFilter::Encoding::Automatic;
    if (monochrome && v == u"ccitt")
        return CompressionFilter::Encoding::Ccitt;
    if (monochrome && v == u"runlength")
        return CompressionFilter::Encoding::RunLength;
    return std::nullopt;
}

// Stores the value when there is one; false for a bad value.
template <typename T>
bool assign(T &target, const std::optional<T> &value)
{
    // Leaving target alone keeps the default, or the value of an earlier line, in force.
    if (!value)
        return false;
    target = *value;
    return true;
}

// Whether the value was good, or nothing for a key images do not have.
std::optional<bool> setImageKey(CompressionFilter::ImageSettings &settings, const QString &key, const QString &value,
                      bool monochrome)
{
    // The key arrives without its prefix: color_image_resolution is seen here as "resolution". The
    // returned optional says whether the key exists, the bool inside it whether the value was
    // accepted.
    if (key == u"downsample")
        return assign(settings.downsample, parseBoolean(value));
    if (key == u"resolution")
        return assign(settings.resolution, parseInteger(value, 9, 2400));
    if (key == u"threshold")
        return assign(settings.threshold, parseFactor(value, 1.0, 10.0));
    if (key == u"method")
        return assign(settings.method, parseMethod(value));
    if (key == u"encoding")
        return assign(settings.encoding, parseEncoding(value, monochrome));
    return std::nullopt;
}

QString gsBoolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString gsMethod(CompressionFilter::Method method)
{
    switch (method) {
    case CompressionFilter::Method::Bicubic:
        return QStringLiteral("/Bicubic");
    case CompressionFilter::Method::Average:
        return QStringLiteral("/Average");
    case CompressionFilter::Method::Subsample:
        return QStringLiteral("/Subsample");
    }
    // The switch has no default, so the compiler can warn about a new Method without a case; this
    // line only serves a value outside the enum.
    return QStringLiteral("/Subsample");
}

QString gsEncoder(CompressionFilter::Encoding encoding)
{
    switch (encoding) {
    case CompressionFilter::Encoding::Jpeg:
        return QStringLiteral("/DCTEncode");
    case CompressionFilter::Encoding::Ccitt:
        return QStringLiteral("/CCITTFaxEncode");
    case CompressionFilter::Encoding::RunLength:
        return QStringLiteral("/RunLengthEncode");
    // Automatic has no encoder of its own. appendImageArguments() does not ask for one then,
    // except for Mono, where parsing never yields Automatic.
    case CompressionFilter::Encoding::Flate:
    case CompressionFilter::Encoding::Automatic:
        break;
    }
    return QStringLiteral("/FlateEncode");
}

// "Color", "Gray" or "Mono": the stem of Ghostscript's distiller parameter names.
void appendImageArguments(QStringList &arguments, const QString &kind,
                          const CompressionFilter::ImageSettings &settings)
{
    // Gray with the default settings gives -dDownsampleGrayImages=true, -dGrayImageResolution=150,
    // -dGrayImageDownsampleThreshold=1.50 and -dGrayImageDownsampleType=/Bicubic, so images above
    // 225 dots per inch are reduced to 150. QString::number() writes a decimal point whatever the
    // locale, as gs expects.
    const QString d = QStringLiteral("-d");
    arguments << d + QStringLiteral("Downsample%1Images=").arg(kind) + gsBoolean(settings.downsample)
              << d + QStringLiteral("%1ImageResolution=%2").arg(kind).arg(settings.resolution)
              << d + QStringLiteral("%1ImageDownsampleThreshold=").arg(kind)
                     + QString::number(settings.threshold, 'f', 2)
              << d + QStringLiteral("%1ImageDownsampleType=").arg(kind) + gsMethod(settings.method);
    // The automatic choice exists for Color and Gray only, so Mono names its encoder and is done.
    if (kind == u"Mono") {
        arguments << d + QStringLiteral("MonoImageFilter=") + gsEncoder(settings.encoding);
        return;
    }
    // The flag is written even when false: with it on, gs picks the encoder itself and a named
    // filter would have no effect.
    const bool automatic = settings.encoding == CompressionFilter::Encoding::Automatic;
    arguments << d + QStringLiteral("AutoFilter%1Images=").arg(kind) + gsBoolean(automatic);
    if (!automatic)
        arguments << d + QStringLiteral("%1ImageFilter=").arg(kind) + gsEncoder(settings.encoding);
}

// Ghostscript takes JPEG quality as the factor that scales the standard quantisation tables;
// this is the IJG mapping from a 1–100 quality to that scale.
double jpegQFactor(int quality)
{
    // Quality 25 gives 5000 / 25 = 200 and so 2.0; 75 gives 200 - 150 = 50 and so 0.5; 100 gives
    // 0, which is raised to 0.02. A quality of 0 would divide by zero, so set() admits only 1 to
    // 100.
    const double scale = quality < 50 ? 5000.0 / quality : 200.0 - 2.0 * quality;
    return std::max(scale / 100.0, 0.02);
}

// The image dictionaries carry the JPEG quality; gs reads them only from PostScript.
QString jpegDictionaries(int quality)
{
    const QString q = QString::number(jpegQFactor(quality), 'f', 3);
    // The samples [2 1 1 2] store the two colour components at half the resolution in both
    // directions; gray has nothing to reduce.
    const QString color = QStringLiteral("<< /QFactor %1 /Blend 1 /HSamples [2 1 1 2] /VSamples [2 1 1 2] >>").arg(q);
    const QString gray = QStringLiteral("<< /QFactor %1 /Blend 1 /HSamples [1 1 1 1] /VSamples [1 1 1 1] >>").arg(q);
    // Each dictionary goes in twice, because gs takes the ImageDict when the encoder is named and
    // the ACSImageDict when it chooses automatically. The quality holds either way.
    return QStringLiteral("<< /ColorImageDict %1 /ColorACSImageDict %1 /GrayImageDict %2 /GrayACSImageDict %2 >> "
                          "setdistillerparams")
        .arg(color, gray);
}

} // namespace

CompressionFilter::CompressionFilter()
{
    // Replaces defaults meant for colour and gray; Jpeg in particular is an encoding that
    // parseEncoding() refuses for mono. The threshold stays 1.5, so one-bit images are reduced
    // only above 450 dots per inch.
    m_mono.resolution = 300;
    m_mono.method = Method::Subsample;
    m_mono.encoding = Encoding::Ccitt;
}

std::optional<CompressionFilter> CompressionFilter::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log_line(QStringLiteral("unable to read compression filter %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    // One byte more than allowed is requested, so a file of exactly 65536 bytes passes, 65537 is
    // noticed, and no more than that is ever held in memory.
    const QByteArray bytes = file.read(maximumFilterFileSize + 1);
    if (bytes.size() > maximumFilterFileSize) {
        log_line(QStringLiteral("compression filter %1 is larger than %2 bytes, not used").arg(path).arg(maximumFilterFileSize));
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The type must be spelled out: decode() returns a proxy that does its work on conversion to
    // QString. With auto, hasError() below would be asked before anything was decoded.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        log_line(QStringLiteral("compression filter %1 is not UTF-8 text, not used").arg(path));
        return std::nullopt;
    }
    return parse(text, path);
}

CompressionFilter CompressionFilter::parse(const QString &text, const QString &origin)
{
    CompressionFilter filter;
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QString line = lines.at(index);
        // Cut before anything else, and there is no quoting, so a value can never contain "#".
        const qsizetype comment = line.indexOf(u'#');
        if (comment >= 0)
            line.truncate(comment);
        // Trimming also drops the carriage return of a file with Windows line ends.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // The first "=" splits the line, and a value may hold more of them. -1 means there is
        // none, 0 that the key is missing.
        const qsizetype equals = line.indexOf(u'=');
        const QString where = QStringLiteral("%1:%2").arg(origin).arg(index + 1);
        if (equals <= 0) {
            log_line(QStringLiteral("%1: not a \"key = value\" line, ignored").arg(where));
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // A key may appear more than once; the last accepted value wins. An empty value is passed
        // on and refused there like any other bad one.
        switch (filter.set(key, value)) {
        case Assignment::Done:
            break;
        case Assignment::UnknownKey:
            log_line(QStringLiteral("%1: unknown key %2, ignored").arg(where, key));
            break;
        case Assignment::BadValue:
            log_line(QStringLiteral("%1: bad value \"%2\" for %3, ignored").arg(where, value, key));
            break;
        }
    }
    return filter;
}

CompressionFilter::Assignment CompressionFilter::set(const QString &key, const QString &value)
{
    const auto result = [](bool done) { return done ? Assignment::Done : Assignment::BadValue; };
    // The tuples hold pointers because the loop works on copies; writing through settings still
    // reaches the member.
    for (auto [prefix, settings, monochrome] : {std::tuple{QStringView(u"color_image_"), &m_color, false},
                                                std::tuple{QStringView(u"gray_image_"), &m_gray, false},
                                                std::tuple{QStringView(u"mono_image_"), &m_mono, true}}) {
        if (key.startsWith(prefix)) {
            const std::optional<bool> done = setImageKey(*settings, key.mid(prefix.size()), value, monochrome);
            // Tests whether done holds a value, not whether that value is true. After a matching
            // prefix the general keys below are no longer tried.
            return done ? result(*done) : Assignment::UnknownKey;
        }
    }
    if (key == u"jpeg_quality")
        return result(assign(m_jpegQuality, parseInteger(value, 1, 100)));
    if (key == u"compatibility_level") {
        // Compared as exact text, so "1.50" is refused; the accepted string goes unchanged into
        // the command line.
        static const QStringList levels{QStringLiteral("1.3"), QStringLiteral("1.4"), QStringLiteral("1.5"),
                                        QStringLiteral("1.6"), QStringLiteral("1.7")};
        const bool known = levels.contains(value);
        if (known)
            m_compatibilityLevel = value;
        return result(known);
    }
    if (key == u"embed_fonts")
        return result(assign(m_embedFonts, parseBoolean(value)));
    if (key == u"subset_fonts")
        return result(assign(m_subsetFonts, parseBoolean(value)));
    if (key == u"compress_fonts")
        return result(assign(m_compressFonts, parseBoolean(value)));
    if (key == u"detect_duplicate_images")
        return result(assign(m_detectDuplicateImages, parseBoolean(value)));
    if (key == u"object_streams")
        return result(assign(m_objectStreams, parseBoolean(value)));
    // From one second to a full day, 86400 seconds.
    if (key == u"time_limit")
        return result(assign(m_timeLimitSeconds, parseInteger(value, 1, 24 * 3600)));
    return Assignment::UnknownKey;
}

bool CompressionFilter::ghostscriptWritesObjectStreams(const QVersionNumber &version)
{
    // Compared segment by segment as numbers: 10.2.1 passes and 9.56 does not.
    return version >= QVersionNumber(10, 2);
}

bool CompressionFilter::wantsObjectStreams() const
{
    return m_objectStreams && QVersionNumber::fromString(m_compatibilityLevel) >= QVersionNumber(1, 5);
}

QStringList CompressionFilter::ghostscriptArguments(const QString &input, const QString &output,
                                                    const QVersionNumber &ghostscriptVersion) const
{
    // Nothing is logged; the empty list is the only sign of refusal, so callers have to check for
    // it.
    if (!input.startsWith(u'/') || !output.startsWith(u'/'))
        return {};

    // Without -dBATCH and -dNOPAUSE gs would wait for input after a page and at the end.
    QStringList arguments{
        QStringLiteral("-sDEVICE=pdfwrite"),
        QStringLiteral("-dSAFER"),
        QStringLiteral("-dBATCH"),
        QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-dQUIET"),
        // A document gs cannot read cleanly is better left as it was than half rewritten.
        QStringLiteral("-dPDFSTOPONERROR"),
        // gs would otherwise turn pages by the direction of their text.
        QStringLiteral("-dAutoRotatePages=/None"),
        QStringLiteral("-dCompatibilityLevel=") + m_compatibilityLevel,
    };
    appendImageArguments(arguments, QStringLiteral("Color"), m_color);
    appendImageArguments(arguments, QStringLiteral("Gray"), m_gray);
    appendImageArguments(arguments, QStringLiteral("Mono"), m_mono);
    arguments << QStringLiteral("-dEmbedAllFonts=") + gsBoolean(m_embedFonts)
              << QStringLiteral("-dSubsetFonts=") + gsBoolean(m_subsetFonts)
              << QStringLiteral("-dCompressFonts=") + gsBoolean(m_compressFonts)
              << QStringLiteral("-dDetectDuplicateImages=") + gsBoolean(m_detectDuplicateImages)
              << QStringLiteral("-dCompressPages=true");
    if (wantsObjectStreams() && ghostscriptWritesObjectStreams(ghostscriptVersion))
        arguments << QStringLiteral("-dWriteObjStms=true") << QStringLiteral("-dWriteXRefStm=true");
    // gs reads "%d" and friends in an output name as a page-number format.
    QString escapedOutput = output;
    // "/tmp/50%.pdf" is passed as "/tmp/50%%.pdf" and written under its real name. The input is no
    // format and stays as it is.
    escapedOutput.replace(u'%', QStringLiteral("%%"));
    // The order counts: "-c" runs the dictionaries as PostScript before the input is opened, so
    // they apply from its first page, and the "-f" that follows ends the PostScript.
    arguments << QStringLiteral("-sOutputFile=") + escapedOutput
              << QStringLiteral("-c") << jpegDictionaries(m_jpegQuality)
              // "-f" joined to the name: gs runs it as a file whatever its characters.
              << QStringLiteral("-f") + input;
    return arguments;
}
