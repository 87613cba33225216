/*
 * Builds the two rich texts of a rules popup and acts on taps on their links. The constructor
 * reads the installed hooks once, turns the free-experience strings and the rules markup into
 * escaped HTML, and stores the links it used in state shared by the whole module. A later tap on
 * an event link is looked up in that shared table, so the hooks must be installed before a popup
 * is made, and making another popup replaces the table. The display step then restyles the
 * finished markup and depends on the exact anchor form written here.
 */
#include "module/profiles/moderation/RulesPopup.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/utils/Hooks.h"

#include <QRegularExpression>
#include <QUrl>

namespace lumo {

namespace {

struct State {
    RulesPopup::Services services;
    QHash<QString, RulesLink> allLinks;
};

State& st()
{
    static State s;
    return s;
}

// Assigning a fresh State drops the hooks and the link actions together, along with whatever their
// closures hold.
const ModuleReset resetRules(ResetOrder::Moderation, [] { st() = {}; });

QString bundleText(const QString& key)
{
    if (st().services.text)
        return runHook(st().services.text, key).value_or(key);
    return Str::getBase(key);
}

bool done(const QVariantMap& actions, const QString& key)
{
    return actions.value(key).toBool();
}

QString anchor(const QString& href, const QString& text)
{
    // The href is escaped so that a quote in it cannot end the attribute. styled() matches this
    // exact spelling of the tag, so the two must change together.
    return QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">") +
           text.toHtmlEscaped() + QStringLiteral("</a>");
}

const QRegularExpression& anchorPattern()
{
    // The lazy text group makes two anchors in a row two matches rather than one. An anchor with
    // further attributes does not match, and rulesMarkup() then shows it as escaped text.
    static const QRegularExpression re(
        QString::fromLatin1(R"re(<a\s+href\s*=\s*"([^"<>]*)"\s*>(.*?)</a\s*>)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

QString stripTags(const QString& s)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return QString(s).remove(tag);
}

} // namespace

void RulesPopup::installServices(Services services)
{
    st().services = std::move(services);
}

const QHash<QString, RulesLink>& RulesPopup::allLinks()
{
    return st().allLinks;
}

QString RulesPopup::freeExpItem(const QString& resourceText, const QHash<QString, RulesLink>& links,
                                QHash<QString, RulesLink>& used)
{
    QString out = QStringLiteral("• ");
    // "Do %share% now" splits into "Do ", "share" and " now"; if "share" is a key, the middle
    // piece becomes an anchor to "event:share" with the link's own text. The percent signs
    // themselves are dropped.
    for (const QString& piece : resourceText.split(u'%')) {
        const auto link = links.constFind(piece);
        if (link == links.constEnd()) {
            out += piece.toHtmlEscaped();
            continue;
        }
        out += anchor(EVENT_SCHEME + piece, link->text);
        used.insert(piece, *link);
    }
    return out + QStringLiteral("\n\n");
}

QString RulesPopup::freeExpMarkup(const QVariantMap& actionsDone, QHash<QString, RulesLink>* used)
{
    QHash<QString, RulesLink> met;
    // A session hook that gives no answer counts as signed out. The caller's table is still
    // overwritten, so no earlier links stay in it.
    if (!runHook(st().services.logined).value_or(false)) {
        if (used)
            *used = met;
        return {};
    }
    const QHash<QString, RulesLink> links =
        runHook(st().services.links).value_or(QHash<QString, RulesLink>());
    QString markup;
    if (!done(actionsDone, QStringLiteral("markAND")))
        markup += freeExpItem(bundleText(QStringLiteral("maintain_app_for_exp_new")), links, met);
    if (!done(actionsDone, QStringLiteral("share")))
        markup += freeExpItem(bundleText(QStringLiteral("share_for_exp_cron")), links, met);
    // Each item ends in two line feeds, so this cuts the pair after the last one; with both
    // actions done the string is empty and stays so.
    markup.chop(2);
    if (used)
        *used = met;
    return markup;
}

QString RulesPopup::rulesMarkup(const QString& markup)
{
    QString out;
    qsizetype at = 0;
    auto it = anchorPattern().globalMatch(markup);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += markup.mid(at, m.capturedStart() - at).toHtmlEscaped();
        const QString href = m.captured(1).trimmed();
        // Inner tags are removed first because the text is escaped afterwards and would otherwise
        // show them literally.
        const QString text = stripTags(m.captured(2));
        const QUrl url(href, QUrl::StrictMode);
        // An anchor that fails the test keeps its words and loses its link: a relative href around
        // "Terms" leaves plain "Terms".
        if (url.isValid() && url.scheme() == u"https" && !url.host().isEmpty())
            out += anchor(url.toString(QUrl::FullyEncoded), text);
        else
            out += text.toHtmlEscaped();
        at = m.capturedEnd();
    }
    return out + markup.mid(at).toHtmlEscaped();
}

QString RulesPopup::styled(const QString& markup, const QString& hoveredLink)
{
    static const QRegularExpression open(QString::fromLatin1(R"re(<a href="([^"]*)">)re"));
    QString out;
    qsizetype at = 0;
    auto it = open.globalMatch(markup);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += markup.mid(at, m.capturedStart() - at);
        // The href is compared as written in the markup, escaped.
        const bool hovered = !hoveredLink.isEmpty() && m.captured(1) == hoveredLink.toHtmlEscaped();
        // The three-argument arg() fills all the places in one pass, so a "%20" inside the href is
        // not taken for a place marker. The captured href is already escaped and goes back
        // unchanged.
        out += QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:%3\">")
                   .arg(m.captured(1), LINK_COLOUR,
                        hovered ? QStringLiteral("underline") : QStringLiteral("none"));
        at = m.capturedEnd();
    }
    out += markup.mid(at);
    return QStringLiteral("<div style=\"white-space:pre-wrap\">") + out + QStringLiteral("</div>");
}

RulesPopup::RulesPopup(QQuickItem* parent) : PopUpSkinnable(parent)
{
    setScreenNameP(QStringLiteral("rules"));
    setImplicitWidth(WIDTH);
    setImplicitHeight(HEIGHT);
    st().allLinks.clear();
    QHash<QString, RulesLink> used;
    m_freeExp = freeExpMarkup(Settings::actionsForExp.get(), &used);
    // Only links that the list really shows are kept, so the key of an item left out resolves to
    // nothing in linkActivated().
    st().allLinks = used;
    m_text = rulesMarkup(runHook(st().services.rulesText).value_or(QString()));
}

QString RulesPopup::rulesLabel() const
{
    return bundleText(QStringLiteral("rules_free_exp_title"));
}

void RulesPopup::linkActivated(const QString& link)
{
    if (link.startsWith(EVENT_SCHEME)) {
        const auto it = st().allLinks.constFind(link.mid(EVENT_SCHEME.size()));
        if (it != st().allLinks.constEnd() && it->action)
            it->action();
        // An event link ends here even when its key is unknown or has no action; it never reaches
        // the URL branch.
        return;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == u"https")
        runHook(st().services.openUrl, url.toString());
}

void RulesPopup::skinReady()
{
    PopUpSkinnable::skinReady();
    if (!m_content)
        m_content =
            makeContent(QUrl(QStringLiteral("qrc:/Lumo/Profiles/skins/RulesPopupSkin.qml")));
}

} // namespace lumo
