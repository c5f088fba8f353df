#include <QtTest>

class Test_data_ext : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_data_ext)
#include "tst_data_ext.moc"
