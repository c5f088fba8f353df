#include <QtTest>

class Test_string_ext : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_string_ext)
#include "tst_string_ext.moc"
