// The text fields with real input on an offscreen window: Enter, typing and pasting within the
// field's rules, the box each field draws, the skins' placement and the skin switch.
#include "FieldFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

namespace {

// Loads small QML pages through the fixture, finds a field by its objectName, and sends it clicks
// and keys as a user would. The tests then compare the field's own text, the native item inside
// it, the shapes it drew and the places of its skin parts. Paddings, radii and drawn shapes are in
// points while item geometry is in pixels, so expected pixel values are multiplied by the page's
// scale. Pages must be laid out before geometry is read, which is why some tests call settle()
// after a change.
class Fields : public FieldFixture {};

TEST_F(Fields, EnterInAOneLineFieldDropsTheFocusAndAddsNoLineBreak)
{
    QQuickItem* p = page("TextInputOneLine { objectName: 'one' }");
    auto* one = field<TextInputOneLine>(p, "one");
    // Stops the test here if the field or its native item is not found, since the lines below
    // dereference both.
    ASSERT_TRUE(one && one->textDisplay());
    clickInto(one);
    // Focus is checked before Enter is sent; otherwise the later check that focus is gone could
    // pass without the key having done anything.
    ASSERT_TRUE(one->textDisplay()->hasActiveFocus());
    type(QStringLiteral("ab"));
    key(Qt::Key_Return);
    EXPECT_FALSE(one->textDisplay()->hasActiveFocus());
    EXPECT_EQ(one->text(), QStringLiteral("ab"));
    EXPECT_EQ(one->enterKeyType(), int(Qt::EnterKeyDone));
}

TEST_F(Fields, EnterInAMultiLineFieldStartsANewLine)
{
    QQuickItem* p = page("TextInputMultiline { objectName: 'multi' }");
    auto* multi = field<TextInputMultiline>(p, "multi");
    ASSERT_TRUE(multi && multi->textDisplay());
    clickInto(multi);
    type(QStringLiteral("ab"));
    key(Qt::Key_Return);
    // The letter typed after Enter shows that the field still takes input and that the cursor
    // moved to the new line.
    type(QStringLiteral("c"));
    EXPECT_TRUE(multi->textDisplay()->hasActiveFocus());
    EXPECT_EQ(multi->text(), QStringLiteral("ab\nc"));
}

// What is typed and what must be left of it. The strings are UTF-8 and are converted before use,
// so maxChars applies to UTF-16 units and not to these bytes.
struct TypingCase {
    const char* name;
    const char* restrict; // null: none
    int maxChars;
    const char* typed;
    const char* text;
};
void PrintTo(const TypingCase& c, std::ostream* os)
{
    *os << c.name;
}

// FieldFixture is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Typing : public FieldFixture, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, KeepsOnlyWhatTheFieldTakes)
{
    const TypingCase& c = GetParam();
    QQuickItem* p = page("TextInputOneLine { objectName: 'one' }");
    auto* one = field<TextInputOneLine>(p, "one");
    ASSERT_TRUE(one);
    // A null restrict is not passed on, which leaves the field with the setting it was created
    // with.
    if (c.restrict)
        one->setRestrict(QString::fromUtf8(c.restrict));
    one->setMaxChars(c.maxChars);
    // The spy is attached before the first key, so it sees the signals of the whole entry.
    QSignalSpy changes(one, &SkinnableTextArea::change);
    clickInto(one);
    type(QString::fromUtf8(c.typed));
    EXPECT_EQ(one->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(one->textDisplay()->property("text").toString(), one->text())
        << "the native field shows what the field holds";
    // One change is expected for each accepted character and none for a refused one: "12ab 3-4" is
    // eight keys, but "1234" gives four signals.
    EXPECT_EQ(changes.count(), QString::fromUtf8(c.text).size());
}

// The long number is 25 digits and stops at 20. "привет" is 12 bytes in UTF-8 but six units, of
// which four are kept.
INSTANTIATE_TEST_SUITE_P(
    Payout, Typing,
    ::testing::Values(TypingCase{"NumericWallet", "0123456789", 20, "12ab 3-4", "1234"},
                      TypingCase{"NumericWalletFull", "0123456789", 20, "1234567890123456789012345",
                                 "12345678901234567890"},
                      TypingCase{"MailWallet", "^ ", 129, "me @ mail.ru", "me@mail.ru"},
                      TypingCase{"CyrillicPastTheLimit", nullptr, 4, "привет", "прив"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fields, PastedTextIsCutToWholeCharactersThatFit)
{
    QQuickItem* p = page("TextInputOneLine { objectName: 'one'; maxChars: 5 }");
    auto* one = field<TextInputOneLine>(p, "one");
    ASSERT_TRUE(one);
    clickInto(one);
    type(QStringLiteral("ab"));
    // Arabic letters with their vowel marks: two units each, kept whole.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("بَتَثَ"));
    // With "ab" in place and a limit of 5, three units are free. The pasted letters take two each,
    // so one fits, a second would need a fourth unit, and the field ends at four units rather than
    // splitting a letter from its mark.
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(one->text(), QStringLiteral("ab") + QString::fromUtf8("بَ"));
    key(Qt::Key_Backspace);
    // Two presses are needed because the first removes the vowel mark and the second the letter
    // under it.
    key(Qt::Key_Backspace);
    EXPECT_EQ(one->text(), QStringLiteral("ab")) << "deleting is never refused";
}

TEST_F(Fields, TextSetInCodeIsNeitherCutNorAChange)
{
    QQuickItem* p = page("TextInputOneLine { objectName: 'one'; maxChars: 3; restrict: '0-9' }");
    auto* one = field<TextInputOneLine>(p, "one");
    ASSERT_TRUE(one);
    QSignalSpy changes(one, &SkinnableTextArea::change);
    // Breaks both rules on purpose: letters under a digits-only restrict, and six units under a
    // limit of three. Code may do this; the rules apply to what the user enters.
    one->setText(QStringLiteral("abcdef"));
    EXPECT_EQ(one->text(), QStringLiteral("abcdef"));
    EXPECT_EQ(one->textDisplay()->property("text").toString(), QStringLiteral("abcdef"));
    EXPECT_EQ(changes.count(), 0);
    clickInto(one);
    key(Qt::Key_End);
    // A digit passes the restrict, so only the limit can refuse it here.
    type(QStringLiteral("7"));
    EXPECT_EQ(one->text(), QStringLiteral("abcdef")) << "no room left for typing";
}

TEST_F(Fields, PromptShowsOnlyWhileTheFieldIsEmpty)
{
    QQuickItem* p = page("TextInputOneLine { objectName: 'one'; prompt: 'Find' }");
    auto* one = field<TextInputOneLine>(p, "one");
    ASSERT_TRUE(one && one->promptDisplay());
    EXPECT_TRUE(one->promptDisplay()->isVisible());
    clickInto(one);
    type(QStringLiteral("x"));
    EXPECT_FALSE(one->promptDisplay()->isVisible());
    key(Qt::Key_Backspace);
    EXPECT_TRUE(one->promptDisplay()->isVisible());
}

// ---- Boxes ------------------------------------------------------------------------------------

class OneLineBox : public FieldFixture, public ::testing::WithParamInterface<double> {};

// The item is sized in pixels, but the recorded rectangle stays in points. At scale 1.5 a width of
// 120 points makes the item 180 pixels wide, and the shape must still read 120 by 34.
TEST_P(OneLineBox, IsRedrawnToEachNewSizeAndNothingStaysBehind)
{
    const double s = GetParam();
    QQuickItem* p = page("TextInputOneLine { objectName: 'one' }", s);
    auto* one = field<TextInputOneLine>(p, "one");
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(one->height(), 34 * s);
    EXPECT_DOUBLE_EQ(one->width(), 300 * s) << "as wide as its parent";
    for (double w : {200.0, 120.0}) {
        one->setWidth(w * s);
        const auto& shapes = one->graphics()->shapes();
        // Exactly one shape after each resize means the earlier box was cleared before the new one
        // was drawn.
        ASSERT_EQ(shapes.size(), 1);
        EXPECT_EQ(shapes[0].rect, QRectF(0, 0, w, 34));
        EXPECT_EQ(shapes[0].radius, 3);
        EXPECT_EQ(shapes[0].lineWidth, 1);
        EXPECT_EQ(shapes[0].line, QColor::fromRgb(0xDEE0E4));
        EXPECT_EQ(shapes[0].fill, QColor::fromRgb(0xFFFFFF));
        EXPECT_TRUE(shapes[0].pixelHinting);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, OneLineBox, ::testing::Values(1.0, 1.5, 2.0));

TEST_F(Fields, MultiLineBoxOnlyWithBorderAlphaAndOneUnitNarrower)
{
    QQuickItem* p = page("TextInputMultiline { objectName: 'multi' }", 2);
    auto* multi = field<TextInputMultiline>(p, "multi");
    ASSERT_TRUE(multi);
    multi->setSize(QSizeF(400, 160));
    EXPECT_TRUE(multi->graphics()->shapes().isEmpty()) << "no borderAlpha: no box";
    multi->setBorderAlpha(1);
    multi->setSize(QSizeF(300, 120));
    ASSERT_EQ(multi->graphics()->shapes().size(), 1);
    // At scale 2, 300 by 120 pixels is 150 by 60 points, and the box is one point narrower than
    // the field: 149 by 60.
    EXPECT_EQ(multi->graphics()->shapes()[0].rect, QRectF(0, 0, 149, 60));
    multi->setBorderAlpha(0);
    multi->setSize(QSizeF(200, 100));
    ASSERT_EQ(multi->graphics()->shapes().size(), 1) << "a resize without a box clears nothing";
    // The field is now 100 by 50 points, yet the old 149 by 60 shape is still there: with
    // borderAlpha at 0 a resize neither draws nor clears.
    EXPECT_EQ(multi->graphics()->shapes()[0].rect, QRectF(0, 0, 149, 60));
}

// ---- Skins ------------------------------------------------------------------------------------

class SkinPlacement : public FieldFixture, public ::testing::WithParamInterface<double> {};

TEST_P(SkinPlacement, OneLineTextIgnoresTheTopPaddingThePromptDoesNot)
{
    const double s = GetParam();
    QQuickItem* p = page("TextInputOneLine { objectName: 'one'; prompt: 'Wallet';"
                         " paddingLeft: 12; paddingRight: 6; paddingTop: 5; paddingBottom: 3 }",
                         s);
    auto* one = field<TextInputOneLine>(p, "one");
    ASSERT_TRUE(one);
    QQuickItem* text = one->textDisplay();
    QQuickItem* prompt = one->promptDisplay();
    ASSERT_TRUE(text && prompt);
    // Both parts are centred by their own height, so the difference checked next equals the top
    // padding only if the heights match.
    ASSERT_DOUBLE_EQ(text->implicitHeight(), prompt->implicitHeight()) << "same font";
    EXPECT_DOUBLE_EQ(prompt->y() - text->y(), 5 * s);
    EXPECT_DOUBLE_EQ(text->x(), 12 * s);
    // 18 is the left and right padding together, 12 + 6; the 8 taken from the height below is 5 +
    // 3.
    EXPECT_DOUBLE_EQ(text->width(), one->width() - 18 * s);
    EXPECT_DOUBLE_EQ(text->height(), one->height() - 8 * s);
    EXPECT_DOUBLE_EQ(prompt->height(), prompt->implicitHeight());
}

TEST_P(SkinPlacement, MultiLinePartsSitAtTheTopLeftPadding)
{
    const double s = GetParam();
    // The height goes into the page in pixels, so it is multiplied by the scale here, while the
    // paddings are given in points and scaled by the skin.
    QQuickItem* p =
        page("TextInputMultiline { objectName: 'multi'; prompt: 'Comment';"
             " height: 100 * " +
                 QByteArray::number(s) + "; paddingLeft: 16; paddingRight: 8; paddingTop: 6 }",
             s);
    auto* multi = field<TextInputMultiline>(p, "multi");
    ASSERT_TRUE(multi);
    for (QQuickItem* part : {multi->textDisplay(), multi->promptDisplay()}) {
        ASSERT_TRUE(part);
        EXPECT_DOUBLE_EQ(part->x(), 16 * s);
        EXPECT_DOUBLE_EQ(part->y(), 6 * s);
        EXPECT_DOUBLE_EQ(part->width(), multi->width() - 24 * s);
    }
    // The 6 is the paddingTop set above. The page sets no paddingBottom, so the 4 is not a value
    // of this test. At scale 1.5 the result is 90 * 1.5 = 135 pixels.
    EXPECT_DOUBLE_EQ(multi->textDisplay()->height(), (100 - 6 - 4) * s);
}

INSTANTIATE_TEST_SUITE_P(Scales, SkinPlacement, ::testing::Values(1.0, 1.5, 2.0));

// The rule on line breaks follows the skin, while text and focus belong to the field and must
// outlive the change of skin. The test goes from one line to several and back.
TEST_F(Fields, APlainTextAreaSwitchesSkinsAndKeepsTextAndFocus)
{
    QQuickItem* p = page("SkinnableTextArea { objectName: 'say'; skinClass: '" +
                         MobileTextInputSkinOneLile::url().toString().toUtf8() + "' }");
    auto* say = field<SkinnableTextArea>(p, "say");
    ASSERT_TRUE(say && say->textDisplay());
    EXPECT_FALSE(say->lineBreaksAllowed());
    clickInto(say);
    type(QStringLiteral("hi"));
    // The chat input's full-screen form when it gains the focus.
    say->setPaddingLeft(10);
    say->setSkinClass(MobileTextInputSkinMultiline::url());
    // textDisplay() is asked again after the switch instead of being kept in a variable, because
    // the native item is supplied by the skin.
    ASSERT_TRUE(say->textDisplay());
    EXPECT_TRUE(say->lineBreaksAllowed());
    EXPECT_TRUE(say->textDisplay()->hasActiveFocus());
    EXPECT_EQ(say->textDisplay()->property("text").toString(), QStringLiteral("hi"));
    // Moves the cursor to the end first, so the result does not depend on where the switch left
    // it.
    key(Qt::Key_End);
    key(Qt::Key_Return);
    type(QStringLiteral("there"));
    EXPECT_EQ(say->text(), QStringLiteral("hi\nthere"));
    settle();
    EXPECT_DOUBLE_EQ(say->textDisplay()->x(), 10);
    say->setSkinClass(MobileTextInputSkinOneLile::url());
    EXPECT_FALSE(say->lineBreaksAllowed());
    // Going back to the one-line skin stops new line breaks but does not strip the one already in
    // the text.
    EXPECT_EQ(say->text(), QStringLiteral("hi\nthere"));
}

TEST_F(Fields, RoundSkinTakesCornerRadiusAndBorderWeightFromStyles)
{
    QQuickItem* p = page("SkinnableTextArea { objectName: 'round'; skinClass: '" +
                             TextAreaRoundSkin::url().toString().toUtf8() + "'; height: 80 }",
                         2);
    auto* round = field<SkinnableTextArea>(p, "round");
    ASSERT_TRUE(round && round->skinItem());
    QQuickItem* border = round->part(QStringLiteral("border"));
    QQuickItem* background = round->part(QStringLiteral("background"));
    ASSERT_TRUE(border && background);
    // The skin's own radius is read before any style is set, so that the last check can tell it
    // from the styled value.
    const double lookRadius = border->property("radius").toDouble();
    // QML's border is a grouped property, reached as an object of its own, so the width is read in
    // two steps.
    auto strokeWidth = [&] {
        return border->property("border").value<QObject*>()->property("width").toDouble();
    };
    const double lookWeight = strokeWidth();
    round->setCornerRadius(6);
    settle();
    // The style is given in points: 6 at scale 2 is 12 pixels. The background must get the same
    // radius, or its corners would not follow the border's.
    EXPECT_DOUBLE_EQ(border->property("radius").toDouble(), 12);
    EXPECT_DOUBLE_EQ(background->property("radius").toDouble(), 12);
    EXPECT_DOUBLE_EQ(strokeWidth(), lookWeight) << "borderWeight undefined: the look's own";
    round->setBorderWeight(3);
    settle();
    EXPECT_DOUBLE_EQ(strokeWidth(), 6);
    // Guards the radius checks above: had the skin started at 12, they would pass without the
    // style being applied.
    EXPECT_NE(lookRadius, 12);
}

} // namespace
