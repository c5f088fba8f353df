#pragma once

#include "ui/mycollectionview.h"

// The chooser's grid: one 128 x 128 cell per entry, its icon above its name (a name that does
// not fit is elided; an entry without an icon shows its name alone). Entries come from a model
// whose display text is the entry's title, whose decoration is its icon (a QImage, QPixmap or
// QIcon; none for no icon) and whose itemRole holds its identifier.
class DestinationPanelView : public MYCollectionView
{
    Q_OBJECT

public:
    static constexpr int cellSide = 128;
    // The model role of an entry's identifier (the destination's recid).
    static constexpr int itemRole = Qt::UserRole + 1;

    explicit DestinationPanelView(QWidget *parent = nullptr);
};
