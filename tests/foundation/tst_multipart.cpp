#include <QtTest>

class Test_multipart : public QObject
{
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Test_multipart)
#include "tst_multipart.moc"
