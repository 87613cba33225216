/*
 * Sends the whole balance as one form POST and keeps a second request from starting until the
 * first has ended. The shared State holds the pending flag and a run number; reset clears the flag
 * and raises the number, which cuts off replies still on their way.
 */
#include "PayoutRequest.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/utils/JSONAPI.h"

#include <limits>

#include <QUuid>
#include <QVariantMap>

namespace lumo {

namespace {
struct State {
    bool pending = false;
    int run = 0; // a reply of a run before the last reset is not ours
};
State& st()
{
    static State s;
    return s;
}
const ModuleReset registered{ResetOrder::ChatScreen, &PayoutRequest::reset};
} // namespace

QString PayoutRequest::url()
{
    // The side API's host, without its "/lumo/" method folder.
    QString base = Settings::INFO_URL;
    // Both endings leave the bare host, because PATH brings its own leading slash: "host/lumo/"
    // and "host/" both become "host/payouts/".
    if (base.endsWith(QStringLiteral("/lumo/")))
        base.chop(6);
    else if (base.endsWith(u'/'))
        base.chop(1);
    return Settings::protocol.get() + base + PATH;
}

bool PayoutRequest::pending()
{
    return st().pending;
}

bool PayoutRequest::send(PayoutKind kind, const QString& wallet, std::function<void(bool)> done)
{
    const auto minor = PayoutRules::balanceMinor(My::money());
    if (st().pending || FMSRequest::session().isEmpty() || !minor ||
        *minor < PayoutRules::MIN_MINOR)
        return false;
    // Raised before the load, so that a reply arriving during that call would still be the one to
    // clear it.
    st().pending = true;
    const int run = st().run;
    const QVariantMap form{
        {QStringLiteral("session_id"), FMSRequest::session()},
        {QStringLiteral("wallet"), wallet},
        {QStringLiteral("sum"), PayoutRules::sumText(*minor, kind)},
        {QStringLiteral("idempotency_key"), QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    const auto finish = [run, done](bool taken) {
        // With a request sent in run 3 and a reset to run 4, the late reply changes neither the
        // flag nor the balance, and `done` is not called.
        if (run != st().run)
            return;
        st().pending = false;
        // Whatever the kind, the balance is the server's to tell again.
        if (taken)
            My::setMoney(std::numeric_limits<double>::quiet_NaN());
        if (done)
            done(taken);
    };
    JSONAPI::load(
        url(), [finish](const QVariant&) { finish(true); }, QStringLiteral("POST"), form, false,
        true, [finish] { finish(false); });
    return true;
}

void PayoutRequest::reset()
{
    st().pending = false;
    ++st().run;
}

} // namespace lumo
