#include <QtTest>

class Test_propertylist : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_propertylist)
#include "tst_propertylist.moc"
