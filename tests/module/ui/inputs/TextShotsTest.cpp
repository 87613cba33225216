// Pictures of the text fields at the app's scales in English, Russian and Arabic, kept in the
// build's shots folder; each also checks what a user would see in it.
#include "FieldFixture.h"

#include <QDir>

namespace {

// Renders a page of four fields for each language and scale, saves the picture and then inspects
// its pixels. Each row supplies the strings that are pasted into the QML page, and Arabic rows
// also turn the layout right to left. After the window is grabbed, item rectangles are mapped to
// the scene and used directly as image coordinates. The checks look for the box edge, for dark
// pixels where text belongs, for wrapping, and for text at its reading edge. The picture is saved
// before the pixel checks, so it is there to look at when one fails.
struct ShotRow {
    const char* lang;
    double scale;
    const char* prompt;
    const char* text;
    const char* error;
    const char* comment;
};
void PrintTo(const ShotRow& r, std::ostream* os)
{
    *os << r.lang << r.scale;
}

class TextShots : public FieldFixture, public ::testing::WithParamInterface<ShotRow> {};

// Whether some pixel inside `r` is much darker than the white field.
bool hasInk(const QImage& img, const QRectF& r)
{
    // The bounds are cut to whole pixels, and the rectangle must lie inside the image, since
    // pixel() is called without a check. The right and bottom edges are not included.
    for (int y = int(r.top()); y < int(r.bottom()); ++y)
        for (int x = int(r.left()); x < int(r.right()); ++x)
            if (qGray(img.pixel(x, y)) < 140)
                return true;
    return false;
}

TEST_P(TextShots, FieldsInEveryForm)
{
    const ShotRow& r = GetParam();
    const bool rtl = QLatin1String(r.lang) == QLatin1String("ar");
    // The row's strings go between single quotes in the QML, so a string with an apostrophe would
    // end the literal early and break the page. The multi-line field swaps its paddings for
    // right-to-left text, keeping the wider 16 on the side where reading starts.
    const QByteArray body =
        QByteArray("TextInputOneLine { objectName: 'empty'; prompt: '") + r.prompt + "' }\n" +
        "TextInputOneLine { objectName: 'filled'; prompt: '" + r.prompt + "'; text: '" + r.text +
        "' }\n" + "TextInputOneLine { objectName: 'wrong'; text: '" + r.text + "'; errorString: '" +
        r.error + "' }\n" + "TextInputMultiline { objectName: 'multi'; borderAlpha: 1; text: '" +
        r.comment + "'; paddingLeft: " + (rtl ? "8" : "16") +
        "; paddingRight: " + (rtl ? "16" : "8") + " }\n";
    QQuickItem* p = page(body, r.scale, 320, rtl);
    ASSERT_TRUE(p);
    auto* empty = field<TextInputOneLine>(p, "empty");
    auto* filled = field<TextInputOneLine>(p, "filled");
    auto* multi = field<TextInputMultiline>(p, "multi");
    ASSERT_TRUE(empty && filled && multi);
    // Layout and text must have settled before the grab, or the picture and the rectangles read
    // later could disagree.
    settle();
    const QImage shot = window->grabWindow();
    // mkpath also succeeds when the folder exists, so rows can run in any order.
    QDir().mkpath(QStringLiteral(ZB_SHOTS_DIR));
    // Language and scale are both in the name, for example text-fields-en-x1.5.png, so rows do not
    // overwrite each other.
    const QString name = QStringLiteral(ZB_SHOTS_DIR "/text-fields-%1-x%2.png")
                             .arg(QLatin1String(r.lang))
                             .arg(r.scale);
    ASSERT_TRUE(shot.save(name));

    const double s = r.scale;
    // Gives an item's whole area in window coordinates. They serve as pixel positions in the shot,
    // which holds while the grab has a device pixel ratio of 1.
    auto inScene = [](QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    // The box's grey edge lies on the field's top edge, white inside.
    const QRectF box = inScene(filled);
    // The edge is one point thick, so it covers s pixels and half of that is its middle: at scale
    // 2 the sample lies one pixel below the top.
    const QColor edge = shot.pixelColor(int(box.center().x()), int(box.top() + s / 2));
    EXPECT_LT(edge.lightness(), 245) << "box edge at " << box.top();
    // Two points in from the left is past the one-point edge, so the fill itself is sampled.
    EXPECT_EQ(shot.pixelColor(int(box.left() + 2 * s), int(box.center().y())), QColor(Qt::white));
    // Text and prompt are drawn inside their fields, the multi-line text on several lines.
    EXPECT_TRUE(hasInk(shot, inScene(filled->textDisplay()))) << "typed text shows";
    EXPECT_TRUE(hasInk(shot, inScene(multi->textDisplay()))) << "comment shows";
    // The empty one-line field gives the height of a single line; twice that shows the comment
    // wrapped at least once.
    EXPECT_GE(multi->textDisplay()->implicitHeight(), 2 * empty->textDisplay()->implicitHeight());
    // Content no wider than the item shows that long lines wrap instead of running out of the
    // field.
    EXPECT_LE(multi->textDisplay()->property("contentWidth").toDouble(),
              multi->textDisplay()->width());
    // Right-to-left text sits against the right edge.
    const QRectF t = inScene(filled->textDisplay());
    // Takes the quarter of the native field where reading starts: the right one for Arabic, the
    // left one otherwise.
    const QRectF lead = rtl ? QRectF(t.right() - t.width() / 4, t.top(), t.width() / 4, t.height())
                            : QRectF(t.left(), t.top(), t.width() / 4, t.height());
    EXPECT_TRUE(hasInk(shot, lead)) << "the text starts at its reading edge";
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TextShots,
    ::testing::Values(
        ShotRow{"en", 1, "Wallet number", "4100 1234 5678", "Enter a valid e-mail",
                "Happy birthday! Here is a small gift for the best stream of the week."},
        ShotRow{"en", 1.5, "Wallet number", "4100 1234 5678", "Enter a valid e-mail",
                "Happy birthday! Here is a small gift for the best stream of the week."},
        ShotRow{"en", 2, "Wallet number", "4100 1234 5678", "Enter a valid e-mail",
                "Happy birthday! Here is a small gift for the best stream of the week."},
        ShotRow{"ru", 1, "Номер кошелька", "Привет, мир", "Неверный адрес",
                "С днём рождения! Вот маленький подарок за лучший эфир недели."},
        ShotRow{"ru", 1.5, "Номер кошелька", "Привет, мир", "Неверный адрес",
                "С днём рождения! Вот маленький подарок за лучший эфир недели."},
        ShotRow{"ru", 2, "Номер кошелька", "Привет, мир", "Неверный адрес",
                "С днём рождения! Вот маленький подарок за лучший эфир недели."},
        ShotRow{"ar", 1, "رقم المحفظة", "مرحبا بالعالم", "البريد غير صحيح",
                "عيد ميلاد سعيد! هذه هدية صغيرة لأفضل بث في الأسبوع."},
        ShotRow{"ar", 1.5, "رقم المحفظة", "مرحبا بالعالم", "البريد غير صحيح",
                "عيد ميلاد سعيد! هذه هدية صغيرة لأفضل بث في الأسبوع."},
        ShotRow{"ar", 2, "رقم المحفظة", "مرحبا بالعالم", "البريد غير صحيح",
                "عيد ميلاد سعيد! هذه هدية صغيرة لأفضل بث في الأسبوع."}),
    [](const auto& info) {
        // GoogleTest names allow only letters, digits and underscores, so the scale is multiplied
        // by ten to lose its decimal point: 1.5 in English becomes en_x15.
        return std::string(info.param.lang) + "_x" + std::to_string(int(info.param.scale * 10));
    });

} // namespace
