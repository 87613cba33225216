// Pictures of the bar in every state, in the app's first languages, on a phone and a wide
// screen, kept in the build's shots folder; each also checks what a user would see in it.
#include "QmlFixture.h"
#include "module/lang/StringStore.h"
#include "module/screens/bar/ActionBar.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace lumo;

namespace {

// Renders ActionBar in seven pairings of state and mobile flag, stacked on a grey page, once for
// each language and width, and saves the window's picture. The fixture fills the shared
// StringStore from one locale file before a case and empties it afterwards, so strings do not leak
// between cases. The test builds the page from generated QML, waits until the bars have a skin and
// a height, and only then grabs the window. The checks that follow depend on this order: they read
// background pixels from the picture and positions from the laid-out items.
struct ShotRow {
    const char* lang;
    int width;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of ShotRow.
// A failing row then reads as "ar320" instead of raw bytes.
void PrintTo(const ShotRow& r, std::ostream* os)
{
    *os << r.lang << r.width;
}

// The bars stacked over a grey page, so a transparent bar shows as grey.
const char* const kRows[][2] = {
    {"posters", "true"}, {"posters", "false"},     {"chatMain", "true"},     {"talk", "true"},
    {"myRoom", "true"},  {"subscription", "true"}, {"subscription", "false"}};
// Sets the picture's height only: 7 rows give 448. The column uses 8 of padding and 6 gaps of 16,
// so the bars fit while they average at most 49 in height.
constexpr int kRowH = 64;

class BarShots : public QmlFixture, public ::testing::WithParamInterface<ShotRow> {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        auto& store = StringStore::instance();
        store.reset();
        // A failed open is fatal here, and GoogleTest then skips the test body but still runs
        // TearDown.
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(QLatin1String(GetParam().lang)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        store.addBundle(QLatin1String(GetParam().lang), StringStore::BASE,
                        QJsonDocument::fromJson(file.readAll()).object());
        // The chain names just the one language loaded after the reset, so a missing string cannot
        // be filled from another language.
        store.setLocaleChain({QLatin1String(GetParam().lang)});
    }
    void TearDown() override
    {
        StringStore::instance().reset();
        QmlFixture::TearDown();
    }
};

TEST_P(BarShots, EveryState)
{
    const ShotRow& r = GetParam();
    // Arabic is the one right-to-left language in the table; another one added there must be
    // recognised here too.
    const bool rtl = QLatin1String(r.lang) == QLatin1String("ar");
    Settings::W = r.width;
    Settings::H = int(std::size(kRows)) * kRowH;
    makeLayers();
    QByteArray qml = "import QtQuick\nimport Lumo.Screens\nRectangle { color: '#9E9E9E'\n"
                     "  width: " +
                     QByteArray::number(r.width) + "; height: " + QByteArray::number(Settings::H) +
                     "\n  LayoutMirroring.enabled: " + (rtl ? "true" : "false") +
                     "; LayoutMirroring.childrenInherit: true\n  Column { anchors.fill: parent; "
                     "topPadding: 8; spacing: 16\n";
    // The state goes in as a quoted string, the mobile flag as a bare QML literal, so the second
    // column must hold the text true or false.
    for (const auto& row : kRows)
        qml += "    ActionBar { width: parent.width; currentState: '" + QByteArray(row[0]) +
               "'; mobile: " + row[1] + " }\n";
    qml += "  } }\n";
    auto* page = create<QQuickItem>(qml);
    ASSERT_NE(page, nullptr);
    // The parent is set first because stackBefore works only between siblings.
    page->setParentItem(root);
    page->stackBefore(popup);
    const QList<ActionBar*> bars = page->findChildren<ActionBar*>();
    // Guards the loops below, which would pass without checking anything if no bar were found.
    ASSERT_EQ(bars.size(), qsizetype(std::size(kRows)));
    ASSERT_TRUE(waitFor(
        [&bars] {
            for (ActionBar* b : bars)
                if (!b->skinItem() || b->height() <= 0)
                    return false;
            return true;
        },
        3000));
    window->update();
    QTest::qWait(50); // one render with the laid-out rows
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString name =
        QStringLiteral("action-bar-%1-%2.png").arg(QLatin1String(r.lang)).arg(r.width);
    ASSERT_TRUE(shot.save(dir + QLatin1Char('/') + name));

    // The scene position is used directly as a picture pixel, which holds while the picture has
    // one pixel per scene unit.
    auto pixel = [&shot](QQuickItem* in, QPointF at) {
        return QColor(shot.pixel(in->mapToScene(at).toPoint()));
    };
    for (ActionBar* b : bars) {
        const QString what =
            b->currentState() + (b->mobile() ? QStringLiteral(" phone") : QStringLiteral(" wide"));
        // A point of the bar away from its parts: the background shows there.
        const QColor bg = pixel(b, {b->width() / 2, 2});
        if (b->currentState() == ActionBar::CHAT_MAIN)
            EXPECT_EQ(bg, QColor(0x9E, 0x9E, 0x9E)) << what.toStdString();
        else
            EXPECT_EQ(bg, QColor(0xFF, 0xFF, 0xFF)) << what.toStdString();
        // The drawer side follows the direction.
        if (QQuickItem* d = b->rowPart(QStringLiteral("drawerButton")); d && d->isVisible()) {
            // The button's middle is compared with the bar's middle: in a bar 320 wide it must lie
            // beyond 160 right to left, and not beyond it otherwise.
            const double x = d->mapToItem(b, QPointF(d->width() / 2, 0)).x();
            EXPECT_EQ(x > b->width() / 2, rtl) << what.toStdString();
        }
        // The first tab stands at the leading side of the second.
        QQuickItem* first = b->rowPart(QStringLiteral("firstTab"));
        QQuickItem* second = b->rowPart(QStringLiteral("secondTab"));
        if (first && first->isVisible()) {
            const double a = first->mapToItem(b, QPointF()).x();
            const double c = second->mapToItem(b, QPointF()).x();
            EXPECT_EQ(a > c, rtl) << what.toStdString();
            // The extra half unit allows for fractional layout widths.
            EXPECT_LE(second->mapToItem(b, QPointF(second->width(), 0)).x(), b->width() + 0.5)
                << what.toStdString() << ": the tabs fit the bar";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BarShots,
                         ::testing::Values(ShotRow{"en", 320}, ShotRow{"en", 1280},
                                           ShotRow{"ru", 320}, ShotRow{"ru", 1280},
                                           ShotRow{"ar", 320}, ShotRow{"ar", 1280}),
                         [](const auto& info) {
                             // Test names must be unique and free of punctuation, hence plain
                             // joins such as "en1280".
                             return std::string(info.param.lang) + std::to_string(info.param.width);
                         });

} // namespace
