/*
 * Checks a menu action that unfolds into one entry per title at its own place in the menu. The
 * item itself shows the last title, and extra actions placed in front of it show the others, so
 * three titles need two extra actions. Most tests put the item into a menu first, then set titles,
 * images or records, and read the result from the menu's list of actions.
 */
#include "ui/myexpandingmenuitem.h"

#include <QMenu>
#include <QtTest>

namespace {

// Writes a real separator as "|", so that it can be told from an ordinary entry whose text is
// "---".
QStringList texts(const QMenu &menu)
{
    QStringList list;
    for (const QAction *action : menu.actions())
        list << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return list;
}

QIcon colour(Qt::GlobalColor c)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(c);
    return QIcon(pixmap);
}

// Reads the middle of the 16 by 16 picture without checking for one, so the action must have an
// icon.
QRgb colourOf(const QAction *action)
{
    return action->icon().pixmap(16, 16).toImage().pixel(8, 8);
}

} // namespace

// Each test declares its menu before the item. The item is therefore destroyed first and, as a
// QAction, takes itself out of a menu that still exists.
class TestMYExpandingMenuItem : public QObject
{
    Q_OBJECT

private slots:
    void expandsInTitleOrderAtItsPlace();
    void emptyListRemovesAndHides();
    void nullTitle();
    void imagesOnlyWithOnePerTitle();
    void separatorTitle_data();
    void separatorTitle();
    void recordsAndTriggers();
    void textTitles();
};

void TestMYExpandingMenuItem::expandsInTitleOrderAtItsPlace()
{
    QMenu menu;
    for (const char *title : {"0", "1", "2", "3"})
        menu.addAction(QString::fromLatin1(title));
    MYExpandingMenuItem item(QStringLiteral("template"));
    menu.addAction(&item);
    menu.addAction(QStringLiteral("after"));
    item.setTitles({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QCOMPARE(texts(menu), QStringList({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("after")}));
    // Four fixed entries take places 0 to 3, A and B take 4 and 5, and the item follows as C.
    QCOMPARE(menu.actions().at(6), &item);
    // A new expansion replaces the old one.
    item.setTitles({QStringLiteral("X"), QStringLiteral("Y")});
    QCOMPARE(texts(menu), QStringList({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("after")}));
    // Two titles need a single extra action, for X; Y is on the item.
    QCOMPARE(item.expandedItems().size(), 1);
}

void TestMYExpandingMenuItem::emptyListRemovesAndHides()
{
    QMenu menu;
    MYExpandingMenuItem item;
    menu.addAction(&item);
    item.setTitles({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QVERIFY(item.isVisible());
    // The extra actions go, but the item stays in the menu, hidden, and so keeps its place for a
    // later list.
    item.setTitles({});
    QCOMPARE(menu.actions().size(), 1);
    QVERIFY(!item.isVisible());
    QVERIFY(item.expandedItems().isEmpty());
}

void TestMYExpandingMenuItem::nullTitle()
{
    QMenu menu;
    MYExpandingMenuItem item;
    menu.addAction(&item);
    // A null title is not skipped; it gets a text of its own, and C stays third.
    item.setTitles({QStringLiteral("A"), QVariant(), QStringLiteral("C")});
    QCOMPARE(texts(menu), QStringList({QStringLiteral("A"), QStringLiteral("null title"), QStringLiteral("C")}));
}

void TestMYExpandingMenuItem::imagesOnlyWithOnePerTitle()
{
    QMenu menu;
    MYExpandingMenuItem item;
    menu.addAction(&item);
    item.setTitles({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Images are matched by position: red and green go to the extra actions, blue to the item as
    // the last entry.
    item.setImages({colour(Qt::red), colour(Qt::green), colour(Qt::blue)});
    QCOMPARE(colourOf(menu.actions().at(0)), QColor(Qt::red).rgb());
    QCOMPARE(colourOf(menu.actions().at(1)), QColor(Qt::green).rgb());
    QCOMPARE(colourOf(&item), QColor(Qt::blue).rgb());
    // Two images for three titles are ignored as a whole, so even the entries that could have had
    // one keep their old picture.
    item.setImages({colour(Qt::yellow), colour(Qt::cyan)});
    QCOMPARE(colourOf(menu.actions().at(0)), QColor(Qt::red).rgb());
    QCOMPARE(colourOf(&item), QColor(Qt::blue).rgb());
}

void TestMYExpandingMenuItem::separatorTitle_data()
{
    QTest::addColumn<bool>("separatorTitles");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("catalogue list") << true << QStringList({QStringLiteral("A"), QStringLiteral("|"), QStringLiteral("B")});
    // A destination may be called "---": it stays something to pick.
    QTest::newRow("list of names") << false << QStringList({QStringLiteral("A"), QStringLiteral("---"), QStringLiteral("B")});
}

void TestMYExpandingMenuItem::separatorTitle()
{
    QFETCH(bool, separatorTitles);
    QFETCH(QStringList, expected);
    QMenu menu;
    MYExpandingMenuItem item;
    // Set before the titles, so that it is in force when the actions are made.
    item.setSeparatorTitles(separatorTitles);
    menu.addAction(&item);
    item.setTitles({QStringLiteral("A"), QStringLiteral("---"), QStringLiteral("B")});
    QCOMPARE(texts(menu), expected);
}

void TestMYExpandingMenuItem::recordsAndTriggers()
{
    QMenu menu;
    MYExpandingMenuItem item;
    menu.addAction(&item);
    // Two records for three titles: A and B get theirs by position, while C, the item itself, is
    // left without data.
    item.setDataSource({QStringLiteral("rec-a"), QStringLiteral("rec-b")});
    // Set before there are extra actions, so the expansion has to pass the state on. The later
    // call with true has to reach actions that already exist.
    item.setItemEnabled(false);
    item.setTitles({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QCOMPARE(menu.actions().at(0)->data(), QVariant(QStringLiteral("rec-a")));
    QCOMPARE(menu.actions().at(1)->data(), QVariant(QStringLiteral("rec-b")));
    QVERIFY(!item.data().isValid());
    QVERIFY(!menu.actions().at(0)->isEnabled());
    item.setItemEnabled(true);
    QVERIFY(menu.actions().at(1)->isEnabled());
    QList<QAction *> triggered;
    // One connection serves the whole expansion: the signal names the action picked, be it an
    // extra one or the item itself.
    connect(&item, &MYExpandingMenuItem::itemTriggered, this, [&triggered](QAction *a) { triggered << a; });
    menu.actions().at(1)->trigger();
    item.trigger();
    QCOMPARE(triggered, QList<QAction *>({menu.actions().at(1), &item}));
}

void TestMYExpandingMenuItem::textTitles()
{
    QMenu submenu;
    MYExpandingMenuItem item(QStringLiteral("Plug-ins"));
    // This text is passed over and the earlier title stays, while "Filters" below does replace it.
    item.setTitleText(QStringLiteral("Untitled"));
    QCOMPARE(item.text(), QStringLiteral("Plug-ins"));
    item.setTitleText(QStringLiteral("Filters"));
    QCOMPARE(item.text(), QStringLiteral("Filters"));
    item.setTitleMenu(&submenu);
    QCOMPARE(item.menu(), &submenu);
    QVERIFY(item.isEnabled());
    // Detaches the submenu and disables the item. The submenu belongs to the test and lives on.
    item.clearTitle();
    QVERIFY(!item.menu());
    QVERIFY(!item.isEnabled());
}

QTEST_MAIN(TestMYExpandingMenuItem)
#include "tst_myexpandingmenuitem.moc"
