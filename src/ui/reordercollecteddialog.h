#pragma once

#include "intake/collection.h"

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

// Puts a collection's documents in the order they will be joined: the list reorders by drag and
// drop or by Move Up / Move Down on the selected document.
class ReorderCollectedDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ReorderCollectedDialog(const Collection &collection, const QString &destinationName,
                                    QWidget *parent = nullptr);
    ~ReorderCollectedDialog() override;

    // The document ids in the order shown.
    QStringList documentIds() const;

    QListWidget *list() const { return m_list; }
    QPushButton *upButton() const { return m_up; }
    QPushButton *downButton() const { return m_down; }

    // Moves the selected document by delta places, staying inside the list.
    void moveSelected(int delta);

private:
    void updateButtons();

    QListWidget *m_list;
    QPushButton *m_up;
    QPushButton *m_down;
};
