#include <QtTest>

class Test_stringformat : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_stringformat)
#include "tst_stringformat.moc"
