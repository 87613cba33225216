// What moderation reaches in the shipped module: the claimed users' check for calls, tiles and
// the drawer, the log-out's clean-up, the header's video evidence, the content-rules wizard in
// front of the own broadcast and calls, and the rules popup of the settings sheet.
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/lang/Str.h"
#include "module/profiles/moderation/PopUpLogs.h"
#include "module/profiles/moderation/ReportSheets.h"
#include "module/profiles/moderation/RulesPopup.h"
#include "module/profiles/moderation/Terms.h"
#include "module/profiles/moderation/UserModeration.h"
#include "module/screens/drawer/NavBarItem.h"
#include "module/screens/room/ActionBarTranslation.h"
#include "module/screens/room/RoomBar.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/session/FeatureCalls.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/UrlOpener.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/Hooks.h"
#include "module/video/stream/BroadcastData.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

namespace lumo {

void showContentTerms(std::function<void()> accepted)
{
    auto* terms = new Terms;
    terms->callBack = std::move(accepted);
    PopUper::show(terms);
}

// The rules from the server setting {base key: count}: a bullet per rule, a blank line
// between; a setting that is not a JSON object gives none.
QString moderationRulesText()
{
    const std::optional<QString> setting =
        Lumo::getSettingsString(QStringLiteral("rules_settings_json_structured"));
    if (!setting)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(setting->toUtf8());
    if (!doc.isObject())
        return {};
    QStringList rules;
    const QJsonObject bases = doc.object();
    for (auto it = bases.begin(); it != bases.end(); ++it) {
        const int count = std::clamp(it.value().toInt(), 0, 100);
        for (int i = 0; i < count; ++i)
            rules << QStringLiteral("• ") + Lumo::getString(it.key() + u'_' + QString::number(i));
    }
    return rules.join(QStringLiteral("\n\n"));
}

void wireModeration(FMSResponse& response, QObject* owner)
{
    Q_UNUSED(response);
    FeatureServices features = FeatureCalls::services();
    features.claimed = &UserModeration::checkClaims;
    FeatureCalls::installServices(std::move(features));
    NavBarItem::setClaimsCheck(&UserModeration::checkClaims);
    BroadcastServices broadcasts = live::BroadcastData::services();
    broadcasts.videoReported = &UserModeration::checkClaims;
    live::BroadcastData::installServices(std::move(broadcasts));

    // The call header's report: its frame first, then the complaint about the user in the call.
    ActionBarTranslation::installServices({
        .takeVideoScreenshot =
            [](CroppedVideo* view) { UserModeration::takeVideoScreenshot(view); },
        .showComplaint =
            [](const UserPtr& user, std::function<void()> beforeShow) {
                if (beforeShow)
                    beforeShow();
                auto* popup = new PopupComplaint;
                popup->setUser(user);
                PopUper::show(popup);
            },
        .showEffects = {},
    });
    // The room bar's report opens the report sheets on the main tile's video.
    RoomBar::installServices({
        .showEffects = {},
        .showShare = {},
        .showClaim =
            [](const UserPtr& user, RoomBroadcast* tile) {
                SwipeMenuClaim::showClaimMenu(user, tile ? tile->cropVid() : nullptr);
            },
        // A guest signs in before reporting.
        .showLogInForGuest =
            [] {
                OverlayHost& host = OverlayHost::current();
                if (host.loggedIn())
                    return false;
                host.showLogin();
                return true;
            },
    });

    QObject::connect(SwipeMenuSettings::actions(), &SettingsActions::claimsCleanDue, owner,
                     guarded(&UserModeration::cleanClaims));

    Terms::installServices({.setConfirmed = &Lumo::setTermsConfirmed, .stuffUrl = {}, .text = {}});

    // The log viewer's counts in the app's number format; its pages and the account data go
    // to the log service and the side API.
    PopUpLogs::installServices({
        .getLogs = {},
        .accountData = {},
        .loadUsers = {},
        .openCard = {},
        .openGift = {},
        .count = [](qint64 n) { return Lumo::numFormatter().toString(n); },
    });

    RulesPopup::installServices({
        .rulesText = &moderationRulesText,
        // The tips' links come with the chat tips; until then the items stay plain text.
        .links = [] { return QHash<QString, RulesLink>(); },
        .logined = &Lumo::logined,
        .text = [](const QString& key) { return Lumo::getString(key); },
        .openUrl = [](const QString& url) { UrlOpener::open(url); },
    });
    QObject::connect(SwipeMenuSettings::actions(), &SettingsActions::rulesWanted, owner,
                     guarded([] { PopUper::show(new RulesPopup); }));
}

} // namespace lumo
