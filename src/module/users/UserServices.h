#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lumo {

// What the user records need from parts of the module that are built elsewhere (language
// table, transliteration, strings, buffs and cards, gifts, the session). The module's
// start-up installs the real ones; every hook has a neutral default so a record works alone.
struct UserServices {
    // Langs: a code onto one of the app's language codes, and a code onto a country code.
    std::function<QString(const QString&)> correctLang;
    std::function<QString(const QString&)> exportCountry;
    // Transliter: a name in the interface language's script.
    std::function<QString(const QString&)> toEN;
    // Lumo: a string of the "base" bundle by key.
    std::function<QString(const QString&)> getString;
    // UniversalActions: the address with the configured scheme.
    std::function<QString(const QString&)> validateProtocol;
    // Likes received during the signed-in user's current broadcast.
    std::function<int()> ownBroadcastLikes;
    // Cards/Buffs: the VIP card's duration (none when the catalogue lacks it), adding and
    // removing a buff, and whether a buff with the invisible action is in force on a user.
    std::function<std::optional<double>()> vipCardDuration;
    std::function<void(const QString& uid, int cardType, double start)> addBuff;
    std::function<void(const QString& uid, int cardType)> delBuff;
    std::function<bool(const QString& uid)> isInvisible;
    // Gifts: the user's gift ids, newest first (fetched when not yet held); none on failure.
    std::function<void(const QString& uid, std::function<void(std::optional<QVariantList>)>)>
        userGifts;

    // Pictures that mean "no picture" (full URLs, compared without their scheme; Google's
    // generic picture when none are given), the host whose every picture is a placeholder,
    // and the side API's test host (from the deployment configuration when not given).
    QStringList placeholderAvatars;
    QString graphApiHost = QStringLiteral("graph.facebook.com");
    QString sideApiTestHost;
};

// The services in force; install() replaces them (missing hooks get the defaults).
const UserServices& userServices();
void installUserServices(UserServices services);

} // namespace lumo
