// The built-in visual style: found by name ignoring case, and a missing one reported.

#include "unApplication.h"
#include "unDialogWatcher.h"
#include "unStyles.h"

#include <QStyle>
#include <QTest>

using namespace Qt::StringLiterals;
using enginetest::TMessageBoxWatcher;

class TestStyles final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtInStyles();
    void foundIgnoringCase_data();
    void foundIgnoringCase();
    void missingStyleIsReported();
};

void TestStyles::initTestCase()
{
    toolkit::SetApplicationTitle(u"Tamberly Preview Browser"_s);
}

void TestStyles::builtInStyles()
{
    QCOMPARE(TStyleManager::StyleNames(), QStringList{u"Sky 2"_s});
}

void TestStyles::foundIgnoringCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("as named") << u"Sky 2"_s;
    QTest::newRow("lower case") << u"sky 2"_s;
    QTest::newRow("upper case") << u"SKY 2"_s;
}

void TestStyles::foundIgnoringCase()
{
    QFETCH(QString, name);
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QApplication::style()->standardPalette());
    TMessageBoxWatcher answerer(enginetest::AnswerOk);
    QVERIFY(TStyleManager::TrySetStyle(name));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(u"#e8f3fc"_s));
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(u"#3a8fd6"_s));
    QVERIFY(qApp->styleSheet().contains(u"QMessageBox"_s)); // message boxes too
    QVERIFY(answerer.Shown().isEmpty());
}

void TestStyles::missingStyleIsReported()
{
    qApp->setStyleSheet(QString());
    const QPalette before = QApplication::palette();
    TMessageBoxWatcher answerer(enginetest::AnswerOk);
    QVERIFY(!TStyleManager::TrySetStyle(u"Sky 3"_s));
    QCOMPARE(answerer.Shown().size(), 1);
    QCOMPARE(answerer.Shown().constFirst().text, u"Style 'Sky 3' not found"_s);
    QCOMPARE(answerer.Shown().constFirst().icon, QMessageBox::Critical);
    QCOMPARE(QApplication::palette(), before);
    QVERIFY(qApp->styleSheet().isEmpty());

    QVERIFY(!TStyleManager::TrySetStyle(u"Sky 3"_s, false)); // quietly, when asked
    QCOMPARE(answerer.Shown().size(), 1);
}

QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
