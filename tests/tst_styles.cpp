// The built-in visual style: found by name ignoring case, a missing one reported, and the
// faces its style file gives the controls, in each state, with the room their text keeps.

#include "unApplication.h"
#include "unDialogWatcher.h"
#include "unStyles.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

using namespace Qt::StringLiterals;
using enginetest::TMessageBoxWatcher;

namespace {

// What shows through where the style draws nothing.
const QColor Background(0xff, 0x00, 0xff);

enum class TControl
{
    PushButton,
    ToolButton,
    LineEdit,
    ComboBox
};

// The control drawn by the application's style alone, as a widget of that size would be.
QImage Draw(TControl control, QStyle::State state, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Background);
    QPainter painter(&image);
    QStyle *style = QApplication::style();
    const auto prepare = [&](QStyleOption &option) {
        option.rect = QRect(QPoint(), size);
        option.state = state;
        option.palette = QApplication::palette();
        option.palette.setCurrentColorGroup(state & QStyle::State_Enabled ? QPalette::Active
                                                                          : QPalette::Disabled);
    };
    switch (control) {
    case TControl::PushButton: {
        QStyleOptionButton option;
        prepare(option);
        style->drawControl(QStyle::CE_PushButton, &option, &painter);
        break;
    }
    case TControl::ToolButton: {
        QStyleOptionToolButton option;
        prepare(option);
        option.subControls = QStyle::SC_ToolButton;
        style->drawComplexControl(QStyle::CC_ToolButton, &option, &painter);
        break;
    }
    case TControl::LineEdit: {
        QStyleOptionFrame option;
        prepare(option);
        option.lineWidth = 1;
        style->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter);
        break;
    }
    case TControl::ComboBox: {
        QStyleOptionComboBox option;
        prepare(option);
        option.editable = true;
        style->drawComplexControl(QStyle::CC_ComboBox, &option, &painter);
        break;
    }
    }
    return image;
}

// Within the steps a gradient drawn through the pixels' middles may take.
bool Near(const QColor &seen, const QColor &meant)
{
    constexpr int Tolerance = 6;
    return std::abs(seen.red() - meant.red()) <= Tolerance &&
           std::abs(seen.green() - meant.green()) <= Tolerance &&
           std::abs(seen.blue() - meant.blue()) <= Tolerance;
}

} // namespace

class TestStyles final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void builtInStyles();
    void foundIgnoringCase_data();
    void foundIgnoringCase();
    void missingStyleIsReported();
    void facesFollowTheStyleFile_data();
    void facesFollowTheStyleFile();
    void textKeepsItsRoomInsideTheRim();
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
    QApplication::setPalette(QApplication::style()->standardPalette());
    const QStyle *before = QApplication::style();
    TMessageBoxWatcher answerer(enginetest::AnswerOk);
    QVERIFY(TStyleManager::TrySetStyle(name));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(u"#e8f3fc"_s));
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor(u"#3a8fd6"_s));
    QCOMPARE(QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText),
             QColor(u"#8aa3bb"_s));
    QVERIFY(QApplication::style() != before);
    QVERIFY(QApplication::style()->inherits("TVisualStyle"));
    // The style's own drawing, with no style sheet's in the way.
    QVERIFY(qApp->styleSheet().isEmpty());
    QVERIFY(answerer.Shown().isEmpty());
}

void TestStyles::missingStyleIsReported()
{
    const QPalette before = QApplication::palette();
    const QStyle *style = QApplication::style();
    TMessageBoxWatcher answerer(enginetest::AnswerOk);
    QVERIFY(!TStyleManager::TrySetStyle(u"Sky 3"_s));
    QCOMPARE(answerer.Shown().size(), 1);
    QCOMPARE(answerer.Shown().constFirst().text, u"Style 'Sky 3' not found"_s);
    QCOMPARE(answerer.Shown().constFirst().icon, QMessageBox::Critical);
    QCOMPARE(QApplication::palette(), before);
    QCOMPARE(QApplication::style(), style);

    QVERIFY(!TStyleManager::TrySetStyle(u"Sky 3"_s, false)); // quietly, when asked
    QCOMPARE(answerer.Shown().size(), 1);
}

void TestStyles::facesFollowTheStyleFile_data()
{
    QTest::addColumn<TControl>("control");
    QTest::addColumn<QStyle::State>("state");
    QTest::addColumn<QSize>("size");
    // The left edge's middle pixel, and the middle column's second pixel from the top and from
    // the bottom, just inside the rim.
    QTest::addColumn<QColor>("rim");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<QColor>("bottom");

    const QStyle::State enabled = QStyle::State_Enabled;
    const QSize button(81, 25);
    const QSize tool(39, 38);
    const QSize field(200, 21);
    const auto colour = [](const char *name) { return QColor(QLatin1StringView(name)); };

    QTest::newRow("button at rest") << TControl::PushButton << enabled << button
                                    << colour("#8cb3d6") << colour("#f4faff") << colour("#cfe4f7");
    QTest::newRow("button under the mouse")
        << TControl::PushButton << (enabled | QStyle::State_MouseOver) << button
        << colour("#3a8fd6") << colour("#ffffff") << colour("#dcecfa");
    QTest::newRow("button held down")
        << TControl::PushButton << (enabled | QStyle::State_MouseOver | QStyle::State_Sunken)
        << button << colour("#3a8fd6") << colour("#c2dcf3") << colour("#e4f0fb");
    QTest::newRow("button with the focus")
        << TControl::PushButton << (enabled | QStyle::State_HasFocus) << button << colour("#1f6fb2")
        << colour("#f4faff") << colour("#cfe4f7");
    QTest::newRow("button disabled")
        << TControl::PushButton << QStyle::State(QStyle::State_None) << button << colour("#c3d6e8")
        << colour("#f4faff") << colour("#cfe4f7");
    QTest::newRow("tool button at rest: nothing")
        << TControl::ToolButton << enabled << tool << Background << Background << Background;
    QTest::newRow("tool button under the mouse")
        << TControl::ToolButton << (enabled | QStyle::State_MouseOver) << tool << colour("#8cb3d6")
        << colour("#ffffff") << colour("#d6e9fa");
    QTest::newRow("tool button held down")
        << TControl::ToolButton << (enabled | QStyle::State_MouseOver | QStyle::State_Sunken)
        << tool << colour("#3a8fd6") << colour("#c2dcf3") << colour("#c2dcf3");
    QTest::newRow("text field") << TControl::LineEdit << enabled << field << colour("#8cb3d6")
                                << colour("#ffffff") << colour("#ffffff");
    QTest::newRow("text field with the focus")
        << TControl::LineEdit << (enabled | QStyle::State_HasFocus) << field << colour("#3a8fd6")
        << colour("#ffffff") << colour("#ffffff");
    QTest::newRow("drop-down box") << TControl::ComboBox << enabled << field << colour("#8cb3d6")
                                   << colour("#ffffff") << colour("#ffffff");
    QTest::newRow("drop-down box with the focus")
        << TControl::ComboBox << (enabled | QStyle::State_HasFocus) << field << colour("#3a8fd6")
        << colour("#ffffff") << colour("#ffffff");
}

void TestStyles::facesFollowTheStyleFile()
{
    QFETCH(TControl, control);
    QFETCH(QStyle::State, state);
    QFETCH(QSize, size);
    QFETCH(QColor, rim);
    QFETCH(QColor, top);
    QFETCH(QColor, bottom);
    QVERIFY(TStyleManager::TrySetStyle(u"Sky 2"_s, false));

    const QImage image = Draw(control, state, size);
    const int middle = size.width() / 2;
    const QColor seenRim = image.pixelColor(0, size.height() / 2);
    const QColor seenTop = image.pixelColor(middle, 1);
    const QColor seenBottom = image.pixelColor(middle, size.height() - 2);
    QVERIFY2(Near(seenRim, rim), qPrintable(u"rim "_s + seenRim.name()));
    QVERIFY2(Near(seenTop, top), qPrintable(u"top "_s + seenTop.name()));
    QVERIFY2(Near(seenBottom, bottom), qPrintable(u"bottom "_s + seenBottom.name()));
}

void TestStyles::textKeepsItsRoomInsideTheRim()
{
    QVERIFY(TStyleManager::TrySetStyle(u"Sky 2"_s, false));
    QStyle *style = QApplication::style();

    // The address box's size: its drop-down part at the right inside the rim, the text three
    // pixels from the rim and from that part.
    QStyleOptionComboBox box;
    box.rect = QRect(0, 0, 887, 21);
    box.editable = true;
    QCOMPARE(style->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxArrow),
             QRect(869, 1, 17, 19));
    QCOMPARE(style->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField),
             QRect(4, 1, 862, 19));

    QStyleOptionFrame field;
    field.rect = QRect(0, 0, 200, 21);
    field.lineWidth = 1;
    QCOMPARE(style->subElementRect(QStyle::SE_LineEditContents, &field), QRect(4, 1, 192, 19));

    // Laid out, a field and a button are as large as their text and that room.
    QCOMPARE(style->sizeFromContents(QStyle::CT_LineEdit, &field, QSize(100, 16)), QSize(108, 18));
    QStyleOptionButton button;
    QCOMPARE(style->sizeFromContents(QStyle::CT_PushButton, &button, QSize(30, 14)), QSize(48, 20));
}

QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
