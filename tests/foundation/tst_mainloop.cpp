#include <QtTest>

class Test_mainloop : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_mainloop)
#include "tst_mainloop.moc"
