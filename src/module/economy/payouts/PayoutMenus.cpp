/*
 * Runs the two payout screens: a menu that shows the balance and checks the minimum, and a form
 * that takes the account and sends the request. The form keeps no separate field for its payout
 * kind or error: both are read from the name of the current state, so setting a state also picks
 * the filter, the length limit and the validation. PayoutRules supplies the checks and
 * PayoutRequest does the sending.
 */
#include "PayoutMenus.h"

#include "PayoutRequest.h"
#include "module/lang/Str.h"
#include "module/screens/drawer/DrawerHeadBlock.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"

namespace lumo {

namespace {
const QString kNormal = QStringLiteral("normal");
const QString kNoMoney = QStringLiteral("noMoney");
const QString kPaypalNormal = QStringLiteral("paypalNormal");
const QString kYandexNormal = QStringLiteral("yandexNormal");
const QString kPaypalError = QStringLiteral("paypalError");
const QString kYandexError = QStringLiteral("yandexError");
} // namespace

SwipeMenuPayout::SwipeMenuPayout(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    declareState(kNormal);
    declareState(kNoMoney);
    setCurrentState(kNormal);
}

void SwipeMenuPayout::installMaker()
{
    // A maker is handed over instead of a menu, so each call of it builds a new one with the
    // balance of that moment.
    DrawerHeadBlock::setPayoutMenu([]() -> IPopUp* { return new SwipeMenuPayout; });
}

QString SwipeMenuPayout::balanceText() const
{
    // In cents: a whole-number format would show 99.5 as the 100 it is not.
    const auto minor = PayoutRules::balanceMinor(My::money());
    return minor ? PayoutRules::sumText(*minor, PayoutKind::PayPal) : QStringLiteral("—");
}

QString SwipeMenuPayout::label(const QString& key) const
{
    return Str::getBase(key);
}

void SwipeMenuPayout::rowClicked(const QString& kind)
{
    // The balance is checked on each tap, so the form opens as soon as it suffices, even if an
    // earlier tap had switched to the no-money state.
    if (!PayoutRules::enough(My::money())) {
        setCurrentState(kNoMoney);
        return;
    }
    auto* form = new SwipeMenuPayourRequest;
    // Choosing the state chooses the kind; a row name other than "yandex" gives the PayPal form.
    form->setCurrentState(kind == u"yandex" ? kYandexNormal : kPaypalNormal);
    PopUper::show(form);
}

QUrl SwipeMenuPayout::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Economy/skins/SwipeMenuPayoutSkin.qml"));
}

SwipeMenuPayourRequest::SwipeMenuPayourRequest(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    declareState(kPaypalNormal, {kNormal, QStringLiteral("paypal")});
    declareState(kYandexNormal, {kNormal, QStringLiteral("yandex")});
    declareState(kPaypalError, {QStringLiteral("error"), QStringLiteral("paypal")});
    declareState(kYandexError, {QStringLiteral("yandex"), QStringLiteral("error")});
    setCurrentState(kPaypalNormal);
}

PayoutKind SwipeMenuPayourRequest::kind() const
{
    // The prefix and the "Error" suffix of the state names carry meaning here and in errorShown,
    // so a renamed or added state must keep to them.
    return currentState().startsWith(u"yandex") ? PayoutKind::Yandex : PayoutKind::PayPal;
}

bool SwipeMenuPayourRequest::errorShown() const
{
    return currentState().endsWith(u"Error");
}

int SwipeMenuPayourRequest::maxChars() const
{
    return yandex() ? PayoutRules::YANDEX_MAX : PayoutRules::PAYPAL_MAX;
}

void SwipeMenuPayourRequest::setInputText(const QString& text)
{
    const QString kept = PayoutRules::accepted(text, kind());
    // Set before the comparison, so that typing clears the error even when the filter drops the
    // new character: "12a" in a Yandex form is kept as "12".
    setCurrentState(yandex() ? kYandexNormal : kPaypalNormal);
    if (kept == m_text)
        return;
    m_text = kept;
    emit inputTextChanged();
}

QString SwipeMenuPayourRequest::label(const QString& key) const
{
    return Str::getBase(key);
}

void SwipeMenuPayourRequest::sendClicked()
{
    const PayoutKind k = kind();
    const auto wallet = k == PayoutKind::PayPal ? PayoutRules::paypalAddress(m_text)
                                                : PayoutRules::yandexWallet(m_text);
    if (!wallet) {
        setCurrentState(k == PayoutKind::PayPal ? kPaypalError : kYandexError);
        return;
    }
    // A second tap while the first request is out sends nothing.
    if (PayoutRequest::pending())
        return;
    // Show the account exactly as it is sent, since validation may have cut something off the
    // typed text.
    if (*wallet != m_text) {
        m_text = *wallet;
        emit inputTextChanged();
    }
    // On a refusal the form stays open with its text; otherwise it closes at once, without waiting
    // for the server's answer.
    if (!PayoutRequest::send(k, *wallet))
        return;
    PopUper::closeAll();
    UpMessager::show(Str::getBase(QStringLiteral("get_money_wait")));
}

QUrl SwipeMenuPayourRequest::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Economy/skins/SwipeMenuPayourRequestSkin.qml"));
}

} // namespace lumo
