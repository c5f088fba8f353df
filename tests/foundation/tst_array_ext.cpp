#include <QtTest>

class Test_array_ext : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_array_ext)
#include "tst_array_ext.moc"
