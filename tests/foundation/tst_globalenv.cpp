#include <QtTest>

class Test_globalenv : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_globalenv)
#include "tst_globalenv.moc"
