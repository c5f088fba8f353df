/*
 * Lets the user rearrange a collection's documents in a list and reports the resulting order. The
 * collection is only read: the order lives in the list rows, each carrying its document's id, so
 * dragging and the buttons need no separate bookkeeping. Nothing is written back here;
 * documentIds() reads the ids off the rows from top to bottom.
 */
#include "ui/reordercollecteddialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int idRole = Qt::UserRole + 1;
}

ReorderCollectedDialog::ReorderCollectedDialog(const Collection &collection, const QString &destinationName,
                                               QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this)), m_up(new QPushButton(tr("Move &Up"), this)),
      m_down(new QPushButton(tr("Move &Down"), this))
{
    setWindowTitle(tr("Reorder Collected Documents"));
    auto *intro = new QLabel(tr("The documents collected for “%1” are joined into one PDF in this order. Drag them "
                                "or use the buttons to change it.")
                                 .arg(destinationName),
                             this);
    intro->setWordWrap(true);
    // Keeps markup characters in the destination's name from being read as rich text.
    intro->setTextFormat(Qt::PlainText);

    for (const CollectedDocument &document : collection.documents) {
        // Both forms spelt out: English has no catalogue to choose between them.
        const QString pages = document.pages < 0    ? tr("damaged")
                              : document.pages == 1 ? tr("1 page")
                                                    : tr("%n pages", nullptr, document.pages);
        // The two-argument arg() fills both places in one pass, so a title that itself contains
        // “%2” stays as it is. Giving the item its list as parent also appends it.
        auto *item = new QListWidgetItem(tr("%1 (%2)").arg(document.title, pages), m_list);
        item->setData(idRole, document.id);
    }
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_up, &QPushButton::clicked, this, [this] { moveSelected(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { moveSelected(1); });
    connect(m_list, &QListWidget::currentRowChanged, this, &ReorderCollectedDialog::updateButtons);
    // Push buttons in a dialog are auto-default, so without this Enter could move a document
    // instead of accepting the dialog.
    m_up->setAutoDefault(false);
    m_down->setAutoDefault(false);

    auto *side = new QVBoxLayout;
    side->addWidget(m_up);
    side->addWidget(m_down);
    side->addStretch();
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_list, 1);
    middle->addLayout(side);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);
    setTabOrder(m_list, m_up);
    setTabOrder(m_up, m_down);
    resize(460, 320);
    // The first row was selected before currentRowChanged was connected, so the buttons' initial
    // state has to be set by hand.
    updateButtons();
}

ReorderCollectedDialog::~ReorderCollectedDialog() = default;

QStringList ReorderCollectedDialog::documentIds() const
{
    QStringList ids;
    for (int row = 0; row < m_list->count(); ++row)
        ids.append(m_list->item(row)->data(idRole).toString());
    return ids;
}

void ReorderCollectedDialog::moveSelected(int delta)
{
    const int row = m_list->currentRow();
    const int target = row + delta;
    // With three rows, moving row 2 down gives target 3, which is past the end, so nothing
    // happens. No selection gives row -1 and also stops here.
    if (row < 0 || target < 0 || target >= m_list->count())
        return;
    // takeItem() hands the item over without deleting it, and insertItem() gives it back to the
    // list. Removing it shifts the current row, so the selection must be put back on the moved
    // document, which also lets repeated clicks carry it further.
    QListWidgetItem *item = m_list->takeItem(row);
    m_list->insertItem(target, item);
    m_list->setCurrentRow(target);
}

void ReorderCollectedDialog::updateButtons()
{
    const int row = m_list->currentRow();
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row + 1 < m_list->count());
}
