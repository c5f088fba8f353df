/*
 * Draws the chooser's cells: an icon with up to two lines of name below it, or up to four lines of
 * larger text when there is no icon. The view fixes the grid and installs the delegate; for each
 * cell the delegate turns the model's decoration into a pixmap, lets its presence pick the layout,
 * and wraps the name to the space left over.
 */
#include "ui/destinationpanelview.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTextLayout>

namespace {

// Measures in device independent pixels. The name of a cell with an icon starts 12 + 64 + 6 = 82
// below the top of the cell's inner rectangle.
constexpr int cellMargin = 6;
constexpr int iconSide = 64;
constexpr int iconTop = 12;
constexpr int nameGap = 6;
constexpr int cornerRadius = 10;

// The text laid out in lines of the width, at most maxLines of them, the last one elided when
// the text goes on; empty lines for an empty text.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength() is asked, since it determines how much text
        // the line takes.
        line.setLineWidth(width);
        // The last line allowed gets all the remaining text, not just its own share, so the
        // ellipsis appears exactly when something does not fit.
        if (lines.size() == maxLines - 1) {
            lines << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Accepts an icon, an image or a pixmap; anything else gives a null pixmap, which paint() takes as
// the sign for the text layout. The result is measured in device pixels: at a ratio of 2, a 200 x
// 100 image becomes 128 x 64 and is shown as 64 x 32. Small images are enlarged in the same way.
QPixmap iconPixmap(const QVariant &decoration, qreal ratio)
{
    const QSize side(iconSide, iconSide);
    QPixmap pixmap;
    if (decoration.userType() == QMetaType::QIcon)
        pixmap = decoration.value<QIcon>().pixmap(side, ratio);
    else if (decoration.userType() == QMetaType::QImage)
        pixmap = QPixmap::fromImage(decoration.value<QImage>());
    else if (decoration.userType() == QMetaType::QPixmap)
        pixmap = decoration.value<QPixmap>();
    if (pixmap.isNull())
        return pixmap;
    // Large images are scaled down here once per draw, never drawn at their own size.
    pixmap = pixmap.scaled(side * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

class DestinationCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {DestinationPanelView::cellSide, DestinationPanelView::cellSide};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Three pixels are taken off each side, which leaves six between the highlights of
        // neighbouring cells.
        const QRect cell = option.rect.adjusted(cellMargin / 2, cellMargin / 2, -cellMargin / 2, -cellMargin / 2);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette &palette = option.palette;
        if (selected) {
            QPainterPath outline;
            outline.addRoundedRect(cell, cornerRadius, cornerRadius);
            // The Active colours are used whatever the window's state, so the selection looks the
            // same when the window loses focus.
            painter->fillPath(outline, palette.color(QPalette::Active, QPalette::Highlight));
        }

        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap icon = iconPixmap(index.data(Qt::DecorationRole), ratio);
        // A name of nothing but white space ends up empty here and gets the placeholder.
        QString name = index.data(Qt::DisplayRole).toString().simplified();
        QFont font = option.font;
        if (name.isEmpty()) {
            name = QApplication::translate("DestinationPanelView", "(no name)");
            font.setItalic(true);
        }
        const int textWidth = cell.width() - 2 * cellMargin;
        QRect textArea;
        int maxLines = 2;
        if (!icon.isNull()) {
            const QSize shown = icon.deviceIndependentSize().toSize();
            // QRect::center() leans left for an even width, and the added 1 makes up for it: in a
            // cell from 0 to 93 the centre is 46, so an icon 64 wide starts at 15 and leaves 15
            // pixels free on both sides.
            const QPoint topLeft(cell.center().x() - shown.width() / 2 + 1, cell.top() + iconTop + (iconSide - shown.height()) / 2);
            painter->drawPixmap(topLeft, icon);
            textArea = QRect(cell.left() + cellMargin, cell.top() + iconTop + iconSide + nameGap, textWidth,
                             cell.bottom() - (cell.top() + iconTop + iconSide + nameGap));
        } else {
            font.setPointSizeF(font.pointSizeF() * 1.15);
            textArea = cell.adjusted(cellMargin, cellMargin, -cellMargin, -cellMargin);
            maxLines = 4;
        }
        // Measured only now, after the italic and the enlargement have been applied to the font.
        const QFontMetrics metrics(font);
        // As many whole lines as fit, but at least one: a height of 40 with a spacing of 16 allows
        // 2.
        maxLines = qMax(1, qMin(maxLines, textArea.height() / metrics.lineSpacing()));
        const QStringList lines = wrappedLines(name, font, textWidth, maxLines);
        const int blockHeight = int(lines.size()) * metrics.lineSpacing();
        // Text without an icon is centred vertically: two lines of 16 in a height of 80 start 24
        // down.
        int y = icon.isNull() ? textArea.top() + (textArea.height() - blockHeight) / 2 : textArea.top();
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
        for (const QString &line : lines) {
            painter->drawText(QRect(textArea.left(), y, textWidth, metrics.lineSpacing()), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
        painter->restore();
    }
};

} // namespace

DestinationPanelView::DestinationPanelView(QWidget *parent) : MYCollectionView(parent)
{
    // Matches the delegate's sizeHint(), so each cell fills its grid square.
    setGridSize(QSize(cellSide, cellSide));
    setIconSize(QSize(iconSide, iconSide));
    // The view does not take ownership of a delegate, so being its child is what gets this one
    // deleted.
    setItemDelegate(new DestinationCellDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only a starting value; the panel sets this policy again for every choice.
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The cells draw their own selection; the view's own background stays the window's.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAccessibleName(tr("Destinations"));
}
