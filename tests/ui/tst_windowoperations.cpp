/*
 * Checks window placement, stacking level, borderless style and fading on real QWidgets. Placement
 * runs as a table of rectangles through one function, while the other tests call a setter or fade
 * and then query the window itself. Fades need the event loop, so those tests wait with
 * QTRY_VERIFY until the animation has stopped or the window is hidden. A running fade is
 * recognised by an animation object among the window's children, so the fade functions must parent
 * their animations to the window for these checks to mean anything.
 */
#include <QtTest>

#include "ui/windowoperations.h"

#include <QAbstractAnimation>
#include <QWidget>

namespace {

// Searches recursively, as findChildren does by default, and counts a paused animation as running.
// A finished one that is still a child does not count, so it makes no difference whether it is
// deleted at its end.
bool fadeRunning(const QWidget &window)
{
    const auto animations = window.findChildren<QAbstractAnimation *>();
    return std::any_of(animations.cbegin(), animations.cend(),
                       [](const QAbstractAnimation *animation) { return animation->state() != QAbstractAnimation::Stopped; });
}

} // namespace

class Test_windowoperations : public QObject
{
    Q_OBJECT

private slots:
    void constrainToVisibleFrame_data();
    void constrainToVisibleFrame();
    void levelsExcludeEachOther();
    void borderlessOnlyTakesTheStyleAway();
    void fadeInEndsOpaque();
    void fadeInInterruptedByHidingEndsOpaque();
    void fadeOutHidesAndLeavesTheWindowOpaque();
};

void Test_windowoperations::constrainToVisibleFrame_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 0, 800, 600);
    QTest::newRow("inside stays") << QRect(100, 100, 300, 200) << screen << QRect(100, 100, 300, 200);
    QTest::newRow("off the right moves left") << QRect(700, 100, 300, 200) << screen << QRect(500, 100, 300, 200);
    QTest::newRow("off the bottom moves up") << QRect(100, 500, 300, 200) << screen << QRect(100, 400, 300, 200);
    QTest::newRow("off the left moves right") << QRect(-50, 100, 300, 200) << screen << QRect(0, 100, 300, 200);
    QTest::newRow("off the top moves down") << QRect(100, -80, 300, 200) << screen << QRect(100, 0, 300, 200);
    // Each axis is corrected on its own: x becomes 800 - 300 = 500 and y becomes 600 - 200 = 400.
    QTest::newRow("off a corner") << QRect(650, 550, 300, 200) << screen << QRect(500, 400, 300, 200);
    // A frame that cannot fit keeps its size and is aligned at the left, so x goes from 20 to 0
    // and 100 pixels stay past the right edge.
    QTest::newRow("wider than the area: left edge") << QRect(20, 100, 900, 200) << screen << QRect(0, 100, 900, 200);
    QTest::newRow("taller than the area: top edge") << QRect(100, 30, 300, 700) << screen << QRect(100, 0, 300, 700);
    // This area does not start at the origin, so clamping against 0 instead of the area's own
    // edges would show: the lowest y is 40 and the lowest x is 800.
    const QRect second(800, 40, 640, 440);
    QTest::newRow("second screen, below its panel") << QRect(900, 10, 300, 200) << second << QRect(900, 40, 300, 200);
    QTest::newRow("second screen, left of it") << QRect(700, 100, 300, 200) << second << QRect(800, 100, 300, 200);
    QTest::newRow("no area: unchanged") << QRect(-50, -50, 300, 200) << QRect() << QRect(-50, -50, 300, 200);
}

void Test_windowoperations::constrainToVisibleFrame()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, area);
    QFETCH(QRect, expected);
    // The leading :: is needed because the plain name would find this slot, which takes no
    // arguments.
    QCOMPARE(::constrainToVisibleFrame(frame, area), expected);
}

void Test_windowoperations::levelsExcludeEachOther()
{
    QWidget window;
    window.show();
    setTopMost(&window, true);
    QVERIFY(topMost(&window));
    // Changing the window flags of a shown QWidget hides it, so visibility is checked after both
    // levels are switched on.
    QVERIFY(window.isVisible());
    setBottomMost(&window, true);
    QVERIFY(bottomMost(&window));
    QVERIFY(!topMost(&window));
    QVERIFY(window.isVisible());
    setBottomMost(&window, false);
    QVERIFY(!bottomMost(&window) && !topMost(&window));
}

void Test_windowoperations::borderlessOnlyTakesTheStyleAway()
{
    QWidget window;
    QVERIFY(!borderless(&window));
    setBorderless(&window, false);
    QVERIFY(!borderless(&window));
    setBorderless(&window, true);
    QVERIFY(borderless(&window));
    // Passing false does not bring the frame back: a window that is borderless stays so.
    setBorderless(&window, false);
    QVERIFY(borderless(&window));
}

void Test_windowoperations::fadeInEndsOpaque()
{
    QWidget window;
    window.setWindowOpacity(0.4);
    fadeIn(&window);
    QVERIFY(window.isVisible());
    // The start value of 0.4 lies below this bound, so a fade that jumped straight to opaque would
    // fail here.
    QVERIFY(window.windowOpacity() < 0.5);
    QTRY_VERIFY(!fadeRunning(window));
    QCOMPARE(window.windowOpacity(), 1.0);
    QVERIFY(window.isVisible());
}

void Test_windowoperations::fadeInInterruptedByHidingEndsOpaque()
{
    QWidget window;
    fadeIn(&window);
    window.hide();
    // No event loop turn lies between hiding and this check, so the opacity must be restored while
    // hide() runs.
    QCOMPARE(window.windowOpacity(), 1.0);
    // A plain show afterwards is opaque, and stays so: no fade runs on.
    QVERIFY(!fadeRunning(window));
    window.show();
    QCOMPARE(window.windowOpacity(), 1.0);
}

void Test_windowoperations::fadeOutHidesAndLeavesTheWindowOpaque()
{
    QWidget window;
    window.show();
    fadeOut(&window);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.windowOpacity(), 1.0);
    // A fade-in after a fade-out that had not finished ends shown and opaque.
    window.show();
    fadeOut(&window);
    // The fade-out has not had a turn of the event loop yet. If it were left running, its end
    // would hide the window again after the fade-in.
    fadeIn(&window);
    QTRY_VERIFY(!fadeRunning(window));
    QCOMPARE(window.windowOpacity(), 1.0);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(Test_windowoperations)
#include "tst_windowoperations.moc"
