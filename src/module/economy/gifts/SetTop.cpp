/*
 * Builds the list of a set's five best givers, with the signed-in user's own row below, from a
 * server answer. A single-shot timer started in the constructor leads to loadTop, which colours
 * the rows and sends the request; answered turns the reply into a TopFill, loads the users it
 * names, and only then writes users and texts into the rows. The skin may arrive before or after
 * that, since attachRows merely places rows that already exist. The callbacks hold a QPointer to
 * the list, because it can be destroyed while a request is out.
 */
#include "module/economy/gifts/SetTop.h"

#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/lang/Str.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserLoader.h"

#include <cmath>

#include <QCursor>

namespace lumo {

namespace {

const QUrl kRowSkin(QStringLiteral("qrc:/Lumo/Economy/skins/TopResultSkin.qml"));
const QUrl kTopSkin(QStringLiteral("qrc:/Lumo/Economy/skins/SetTopSkin.qml"));
constexpr int kRows = 5;

// The whole part of a number above 0 and up to 9.0e15, so 7.9 gives 7; a missing, non-finite or
// out-of-range value gives none. The upper bound keeps the cast within qint64.
std::optional<qint64> positive(const QVariantMap& m, const QString& key)
{
    const auto n = fields::number(m, key);
    if (!n || !std::isfinite(*n) || *n <= 0 || *n > 9.0e15)
        return std::nullopt;
    return qint64(*n);
}

QString plain(qint64 n)
{
    return QString::number(n);
}

} // namespace

TopFill TopFill::fromAnswer(const QVariantMap& answer, const QString& myId)
{
    TopFill fill;
    for (const QVariant& entry :
         fields::list(answer, QStringLiteral("topUsers")).value_or(QVariantList())) {
        // The limit counts accepted ids, so an entry skipped as a duplicate or for lack of an id
        // does not cost a row.
        if (fill.ids.size() == kRows)
            break;
        const QVariantMap user = fields::map(entry).value_or(QVariantMap());
        QString id = fields::text(user, QStringLiteral("iid")).value_or(QString());
        // An id may also come as a number; it becomes decimal text so that it can be compared with
        // myId.
        if (id.isEmpty())
            if (const auto n = fields::number(user, QStringLiteral("iid")); n && std::isfinite(*n))
                id = QString::number(qint64(*n));
        // A giver listed twice keeps his better place.
        if (id.isEmpty() || fill.ids.contains(id))
            continue;
        fill.ids.append(id);
    }
    const std::optional<qint64> place = positive(answer, QStringLiteral("myPlace"));
    const double mine = fields::number(answer, QStringLiteral("myResult")).value_or(0);
    const std::optional<qint64> next = positive(answer, QStringLiteral("nextResult"));
    // Reads next unchecked, so call it only where next holds a value. With next 1250 and mine
    // 1000.5 the gap of 249.5 rounds up to 250; a gap of 30 is raised to MIN_TO_NEXT, 100.
    const auto amount = [&] {
        const double gap = double(*next) - (std::isfinite(mine) ? mine : 0);
        return qint64(std::max<double>(MIN_TO_NEXT, std::ceil(gap)));
    };
    fill.ownIndex = int(fill.ids.indexOf(myId));
    if (fill.ownIndex >= 0 && next && place)
        fill.ownIndexToNext =
            Str::getBase(QStringLiteral("to_next_place"), plain(amount()), plain(*place - 1));
    // Place 8 gives the own row place 8 and, if nextResult is present, a text naming place 7;
    // places 1 to 5 leave that row as laid out. Without a place the id's length decides: below 32
    // characters, an empty id included, the row is hidden, otherwise it gets the not_in_top text
    // and ownPlace stays -1.
    if (place && *place > kRows) {
        fill.own = Own::Place;
        fill.ownPlace = double(*place);
        if (next)
            fill.ownToNext = Str::getBase(QStringLiteral("to_next_place"), plain(amount()),
                                          FMSResponse::formatNumber(double(*place - 1)));
    } else if (place) {
        fill.own = Own::LaidOut;
    } else if (myId.size() < 32) {
        fill.own = Own::Hidden;
    } else {
        fill.own = Own::NotInTop;
        fill.ownToNext = Str::getBase(QStringLiteral("not_in_top"));
    }
    return fill;
}

// ---- a row ----

TopResult::TopResult(double place, QQuickItem* parent) : SkinnableComponent(parent), m_place(place)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void TopResult::setUser(const UserPtr& user)
{
    m_user = user;
    // An empty place takes no room in the list.
    setVisible(bool(user));
    emit rowChanged();
}

void TopResult::setPlace(double place)
{
    m_place = place;
    emit rowChanged();
}

void TopResult::setNickColor(int colour)
{
    m_nickColor = colour;
    emit rowChanged();
}

QString TopResult::placeText() const
{
    // Zero and below stand for no place; the own row is made with -1 and so starts with the dash.
    return m_place > 0 ? QString::number(qint64(m_place)) : QStringLiteral("—");
}

void TopResult::setToNextPlace(const QString& text)
{
    m_toNext = text;
    emit rowChanged();
}

QColor TopResult::nameColor() const
{
    // A negative value means that no colour has been set yet; loadTop masks its colours to 24
    // bits, so they are 0 or more.
    return m_nickColor < 0 ? QColor(0x212121) : QColor::fromRgb(QRgb(m_nickColor) & 0xFFFFFF);
}

void TopResult::setHovered(bool on)
{
    setAndNotify(m_hovered, on, &TopResult::hoveredChanged);
}

void TopResult::clicked()
{
    if (m_user)
        PopUper::showUserMenu(m_user->iid());
}

QUrl TopResult::defaultSkinUrl() const
{
    return kRowSkin;
}

// ---- the list ----

SetTop::SetTop(const QString& setId, QQuickItem* parent)
    : SkinnableComponent(parent), m_setId(setId)
{
    // The rows are QObject children of the list from the start, but get their visual parent only
    // in attachRows.
    for (int i = 0; i < kRows; ++i) {
        auto* row = new TopResult(i + 1);
        row->setParent(this);
        m_rows.append(row);
    }
    m_own = new TopResult(-1);
    m_own->setParent(this);
    if (My::info())
        m_own->setUser(My::info());
    m_ask.setSingleShot(true);
    connect(&m_ask, &zb::time::Timer::timeout, this, &SetTop::loadTop);
    m_ask.start(ASK_DELAY_MS);
}

SetTop::~SetTop()
{
    for (const auto& row : m_rows)
        delete row.data();
    delete m_own.data();
}

QList<TopResult*> SetTop::rows() const
{
    QList<TopResult*> out;
    for (const auto& r : m_rows)
        if (r)
            out.append(r);
    return out;
}

void SetTop::loadTop()
{
    m_nickColor = int(SwipeGiftShop::setTop(m_setId).nickColor & 0xFFFFFF);
    for (const auto& r : m_rows)
        if (r)
            r->setNickColor(m_nickColor);
    if (m_own)
        m_own->setNickColor(m_nickColor);
    QPointer<SetTop> self(this);
    zb::rtmp::Responder responder;
    responder.result = [self](const zb::amf::Value& result) {
        if (!self)
            return;
        const QVariant v = result.toVariant();
        // A reply that is not a map becomes none, on which answered returns without touching the
        // rows.
        self->answered(v.typeId() == QMetaType::QVariantMap ? std::optional(v.toMap())
                                                            : std::nullopt);
    };
    FMSRequest::call(QStringLiteral("getGiftTopInfo"), std::move(responder), {m_setId});
}

void SetTop::answered(const std::optional<QVariantMap>& answer)
{
    if (!answer)
        return;
    const QString myId = My::info() ? My::info()->iid() : QString();
    const TopFill fill = TopFill::fromAnswer(*answer, myId);
    QPointer<SetTop> self(this);
    UserLoader::loadUsers(fill.ids, [self, fill, myId](const UserLoader::UsersMap& users) {
        if (!self)
            return;
        for (int i = 0; i < kRows && i < self->m_rows.size(); ++i) {
            TopResult* row = self->m_rows.at(i);
            if (!row)
                continue;
            // With fewer than five givers the rows left over lose their user and hide.
            if (i >= fill.ids.size()) {
                row->setUser({});
                continue;
            }
            // A user absent from the loaded map is looked up in the pool; if that gives none
            // either, setUser hides the row.
            UserPtr user = users.value(fill.ids.at(i));
            if (!user)
                user = PoolUsers::getUser(fill.ids.at(i));
            row->setUser(user);
            if (i == fill.ownIndex && !fill.ownIndexToNext.isEmpty())
                row->setToNextPlace(fill.ownIndexToNext);
        }
        if (TopResult* own = self->m_own) {
            switch (fill.own) {
            case TopFill::Own::LaidOut:
                break;
            case TopFill::Own::Hidden:
                self->m_ownShown = false;
                break;
            case TopFill::Own::Place:
            case TopFill::Own::NotInTop:
                own->setUser(My::info());
                own->setPlace(fill.ownPlace);
                if (!fill.ownToNext.isEmpty())
                    own->setToNextPlace(fill.ownToNext);
                break;
            }
        }
        // This is also the notify signal of ownRowShown, so it has to follow the change of
        // m_ownShown above.
        emit self->filled();
    });
}

QUrl SetTop::defaultSkinUrl() const
{
    return kTopSkin;
}

void SetTop::skinReady()
{
    SkinnableComponent::skinReady();
    attachRows();
}

void SetTop::attachRows()
{
    QQuickItem* column = part(QStringLiteral("rowsGroup"));
    QQuickItem* own = part(QStringLiteral("ownGroup"));
    if (!column || !own)
        return;
    for (const auto& r : m_rows)
        if (r)
            r->setParentItem(column);
    if (m_own)
        m_own->setParentItem(own);
}

} // namespace lumo
