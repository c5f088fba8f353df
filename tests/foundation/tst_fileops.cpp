#include <QtTest>

class Test_fileops : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_fileops)
#include "tst_fileops.moc"
