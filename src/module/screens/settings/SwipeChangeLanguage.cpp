/*
 * Draws the language sheet's flags and rows and passes on the language that is picked. The
 * languages are a fixed table, which languageList hands to the skin as maps. A row decides on its
 * check mark once, in prepareParts, by comparing its locale with the default language, while a
 * FlagPicture repaints when its code changes. A pick leaves through choose, which closes the popup
 * and then emits languageChosen on the shared SettingsActions object. The switch itself is up to
 * whoever listens to that signal.
 */
#include "module/screens/settings/SwipeChangeLanguage.h"

#include "module/lang/LumoPreloader.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/ui/ShellServices.h"
#include "module/ui/badges/Badges.h"
#include "module/ui/menu/PopUper.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace lumo {

namespace {
// Size before shell::scale is applied; a flag is laid out at the scaled size and painted at twice
// that.
constexpr double kFlagW = 30;
constexpr double kFlagH = 20;

// Fills the picture with bands in list order, left to right when vertical, otherwise top to
// bottom. The shares are weights, and an empty list means equal bands. There must be a share for
// each colour, since the loop indexes them unchecked. Shares 1, 2, 1 on a height of 40 give bands
// of 10, 20 and 10.
void stripes(QPainter& p, QSize size, std::initializer_list<QRgb> colours, bool vertical,
             std::initializer_list<double> shares = {})
{
    std::vector<double> w(shares);
    if (w.empty())
        w.assign(colours.size(), 1.0);
    double total = 0;
    for (double v : w)
        total += v;
    double at = 0;
    std::size_t i = 0;
    for (QRgb c : colours) {
        const double len = (vertical ? size.width() : size.height()) * w[i++] / total;
        // The extra half pixel runs under the next band, so a fractional edge does not let the
        // grey background show through between two colours.
        const QRectF r = vertical ? QRectF(at, 0, len + 0.5, size.height())
                                  : QRectF(0, at, size.width(), len + 0.5);
        // fromRgb ignores the alpha byte and gives an opaque colour, so the plain six-digit values
        // work here.
        p.fillRect(r, QColor::fromRgb(c));
        at += len;
    }
}
} // namespace

FlagPicture::FlagPicture(QQuickItem* parent) : PictureItem(parent)
{
    const double s = shell::scale();
    setImplicitSize(kFlagW * s, kFlagH * s);
    setSize(QSizeF(kFlagW * s, kFlagH * s));
}

void FlagPicture::setCode(const QString& code)
{
    if (m_code == code)
        return;
    m_code = code;
    const double s = shell::scale();
    // Painted at twice the item's size to stay sharp: at a scale of 1.5 the item is 45 by 30 and
    // the image 90 by 60 pixels.
    showPicture(
        draw(code, QSize(int(std::lround(kFlagW * s * 2)), int(std::lround(kFlagH * s * 2)))));
    emit codeChanged();
}

// Picks the flag by exact code. A code with no branch leaves the plain grey fill, so the row still
// shows a picture. Shapes are painted back to front, which makes the order of calls within a
// branch part of the design.
QImage FlagPicture::draw(const QString& code, QSize px)
{
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xBDBDBD));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = px.width(), h = px.height();
    if (code == u"ru") {
        stripes(p, px, {0xFFFFFF, 0x0039A6, 0xD52B1E}, false);
    } else if (code == u"de") {
        stripes(p, px, {0x000000, 0xDD0000, 0xFFCE00}, false);
    } else if (code == u"es") {
        stripes(p, px, {0xAA151B, 0xF1BF00, 0xAA151B}, false, {1, 2, 1});
    } else if (code == u"fr") {
        stripes(p, px, {0x002395, 0xFFFFFF, 0xED2939}, true);
    } else if (code == u"it") {
        stripes(p, px, {0x009246, 0xFFFFFF, 0xCE2B37}, true);
    } else if (code == u"pt") {
        stripes(p, px, {0x006600, 0xFF0000}, true, {2, 3});
        p.setBrush(QColor(0xFFCC00));
        p.setPen(Qt::NoPen);
        // Shares of 2 and 3 put the colour border at 2/5 of the width, so the centre at 0.4 sits
        // right on it.
        p.drawEllipse(QPointF(w * 0.4, h / 2), h * 0.18, h * 0.18);
    } else if (code == u"tr") {
        img.fill(QColor(0xE30A17));
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(w * 0.38, h / 2), h * 0.25, h * 0.25);
        p.setBrush(QColor(0xE30A17));
        // The crescent is what this smaller red disc leaves of the white one. At 60 by 40 the
        // white disc spans 12.8 to 32.8 across and the red one 17.8 to 33.8, so the opening faces
        // right.
        p.drawEllipse(QPointF(w * 0.43, h / 2), h * 0.2, h * 0.2);
    } else if (code == u"ar") {
        img.fill(QColor(0x006C35));
        p.fillRect(QRectF(w * 0.2, h * 0.62, w * 0.6, h * 0.06), Qt::white);
    } else if (code == u"en") {
        img.fill(QColor(0x012169));
        p.setPen(QPen(Qt::white, h * 0.2));
        p.drawLine(QPointF(0, 0), QPointF(w, h));
        p.drawLine(QPointF(w, 0), QPointF(0, h));
        p.setPen(QPen(QColor(0xC8102E), h * 0.08));
        p.drawLine(QPointF(0, 0), QPointF(w, h));
        p.drawLine(QPointF(w, 0), QPointF(0, h));
        // The upright cross goes over the finished diagonals, white before red. At a height of 40
        // the white bar is 13.6 wide and the red one 8, which leaves a white edge of 2.8 on both
        // sides.
        p.fillRect(QRectF(w / 2 - h * 0.17, 0, h * 0.34, h), Qt::white);
        p.fillRect(QRectF(0, h / 2 - h * 0.17, w, h * 0.34), Qt::white);
        p.fillRect(QRectF(w / 2 - h * 0.1, 0, h * 0.2, h), QColor(0xC8102E));
        p.fillRect(QRectF(0, h / 2 - h * 0.1, w, h * 0.2), QColor(0xC8102E));
    }
    return img;
}

// The locale starts as the default language, so a row that is never given one counts as the
// language in use.
LanguageSettingButton::LanguageSettingButton(QQuickItem* parent)
    : SettingButton(parent), m_locale(LumoPreloader::DFLT_LANG())
{
    setHideArraw(true);
}

// Set the locale before prepareParts runs: the check mark is decided there and is not looked at
// again here.
void LanguageSettingButton::setLocale(const QString& locale)
{
    if (m_locale == locale)
        return;
    m_locale = locale;
    emit localeChanged();
}

void LanguageSettingButton::prepareParts()
{
    // Compared whole: the language in use is two letters, so a longer code never matches.
    if (m_locale != LumoPreloader::DFLT_LANG())
        return;
    // Rows for the other languages leave m_check null, so a caller of checkMark has to test it.
    m_check = new CheckedElement(this);
    setElement(m_check);
}

SwipeChangeLanguage::SwipeChangeLanguage(QQuickItem* parent) : SwipeSkinContainer(parent) {}

QUrl SwipeChangeLanguage::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/SwipeChangeLanguageSkin.qml"));
}

// Built on the first call and shared afterwards. The order here is the order languageList gives to
// the skin.
const QList<SwipeChangeLanguage::Language>& SwipeChangeLanguage::languages()
{
    static const QList<Language> list{
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
    };
    return list;
}

// Language is a plain struct that QML cannot read, so each entry becomes a map with the keys
// "code" and "name".
QVariantList SwipeChangeLanguage::languageList() const
{
    QVariantList out;
    for (const Language& l : languages())
        out << QVariantMap{{QStringLiteral("code"), l.code}, {QStringLiteral("name"), l.name}};
    return out;
}

// Finds the rows through the skin's item named "vGroup". Without that item the list is empty, and
// children of another type are passed over.
QList<LanguageSettingButton*> SwipeChangeLanguage::rows() const
{
    QList<LanguageSettingButton*> out;
    if (QQuickItem* group = findChild<QQuickItem*>(QStringLiteral("vGroup"))) {
        for (QQuickItem* child : group->childItems())
            if (auto* row = qobject_cast<LanguageSettingButton*>(child))
                out << row;
    }
    return out;
}

void SwipeChangeLanguage::choose(const QString& locale)
{
    PopUper::close();
    emit SwipeMenuSettings::actions()->languageChosen(locale);
}

} // namespace lumo
