#include <QtTest>

class Test_htmlentities : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_htmlentities)
#include "tst_htmlentities.moc"
