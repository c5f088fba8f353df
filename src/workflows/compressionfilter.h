#pragma once

#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <optional>

// How a PDF is shrunk: the settings of a compression filter file (ReduceFileSize.qfilter, whose
// format is documented at the top of the shipped file) and the Ghostscript arguments they become.
// A default-constructed filter holds the built-in defaults, which the shipped file repeats.
class CompressionFilter
{
public:
    enum class Method { Bicubic, Average, Subsample };
    enum class Encoding { Jpeg, Flate, Automatic, Ccitt, RunLength };

    struct ImageSettings
    {
        bool downsample = true;
        int resolution = 150;       // dots per inch after downsampling
        double threshold = 1.5;     // downsample only above resolution × threshold
        Method method = Method::Bicubic;
        Encoding encoding = Encoding::Jpeg;
    };

    CompressionFilter();

    // The filter in the file; nothing, with one log line, when it is missing, unreadable or too large.
    static std::optional<CompressionFilter> load(const QString &path);
    // The filter the text describes; every malformed line, unknown key and bad value is logged
    // (one line naming origin and line number) and ignored, so that key keeps its default.
    static CompressionFilter parse(const QString &text, const QString &origin);

    // The gs arguments that rewrite input into output with these settings. Empty when either path
    // is not absolute: an absolute path can never be taken for a gs option.
    QStringList ghostscriptArguments(const QString &input, const QString &output,
                                     const QVersionNumber &ghostscriptVersion) const;
    // Whether gs of that version writes object streams itself (older ones leave it to qpdf).
    static bool ghostscriptWritesObjectStreams(const QVersionNumber &version);
    // Whether the result should get compressed object streams (needs compatibility level 1.5 or more).
    bool wantsObjectStreams() const;

    const ImageSettings &colorImages() const { return m_color; }
    const ImageSettings &grayImages() const { return m_gray; }
    const ImageSettings &monoImages() const { return m_mono; }
    int jpegQuality() const { return m_jpegQuality; }
    QString compatibilityLevel() const { return m_compatibilityLevel; }
    bool embedFonts() const { return m_embedFonts; }
    bool subsetFonts() const { return m_subsetFonts; }
    bool compressFonts() const { return m_compressFonts; }
    bool detectDuplicateImages() const { return m_detectDuplicateImages; }
    bool objectStreams() const { return m_objectStreams; }
    int timeLimitSeconds() const { return m_timeLimitSeconds; }

private:
    enum class Assignment { Done, UnknownKey, BadValue };
    Assignment set(const QString &key, const QString &value);

    ImageSettings m_color;
    ImageSettings m_gray;
    ImageSettings m_mono;
    int m_jpegQuality = 75;
    QString m_compatibilityLevel = QStringLiteral("1.5");
    bool m_embedFonts = true;
    bool m_subsetFonts = true;
    bool m_compressFonts = true;
    bool m_detectDuplicateImages = true;
    bool m_objectStreams = true;
    int m_timeLimitSeconds = 120;
};
