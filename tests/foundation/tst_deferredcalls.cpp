#include <QtTest>

class Test_deferredcalls : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_deferredcalls)
#include "tst_deferredcalls.moc"
