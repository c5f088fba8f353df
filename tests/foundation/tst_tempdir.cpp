#include <QtTest>

class Test_tempdir : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_tempdir)
#include "tst_tempdir.moc"
