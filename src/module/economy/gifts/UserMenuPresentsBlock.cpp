/*
 * Turns a list of gift ids into thumbnails inside the block's skin and routes taps to the gift
 * shop, the list of all gifts or one gift's details. setPresentsAr rebuilds the thumbnails, and
 * attachThumbnails puts them into the skin's "presentList" part. The ids may come before or after
 * the skin, so both setPresentsAr and skinReady call it. Set the user before the ids, because each
 * thumbnail takes the owner's id when it is made.
 */
#include "module/economy/gifts/UserMenuPresentsBlock.h"

#include "module/economy/gifts/GiftSets.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/economy/gifts/SwipeGiftDetails.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/lang/Str.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"

#include <QCursor>

namespace lumo {

namespace {

const QUrl kThumbSkin(QStringLiteral("qrc:/Lumo/Economy/skins/RenderPresentViewSkin.qml"));
const QUrl kBlockSkin(QStringLiteral("qrc:/Lumo/Economy/skins/UserMenuPresentsBlockSkin.qml"));

void openShop(const UserPtr& user)
{
    auto* shop = new SwipeGiftShop;
    shop->setUser(user);
    PopUper::show(shop);
}

void openAllGifts(const UserPtr& user)
{
    auto* sheet = new SwipeAllGifts;
    sheet->setUser(user);
    PopUper::show(sheet);
}

} // namespace

RenderPresentView::RenderPresentView(const QVariantMap& data, QQuickItem* parent)
    : SkinnableComponent(parent), m_data(data)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

QString RenderPresentView::pictureUrl() const
{
    const QString id = m_data.value(QStringLiteral("id")).toString();
    return id.isEmpty() ? QString() : gifts::giftPictureUrl(id);
}

void RenderPresentView::setHovered(bool on)
{
    setAndNotify(m_hovered, on, &RenderPresentView::hoveredChanged);
}

void RenderPresentView::clicked()
{
    const UserPtr& me = My::info();
    // A showcase thumbnail carries only id and toId, so a missing "fromId" tells it from a full
    // gift record. A gift record addressed to the current user therefore still opens its details,
    // as does a showcase thumbnail of somebody else.
    if (me && m_data.value(QStringLiteral("toId")).toString() == me->iid() &&
        !m_data.contains(QStringLiteral("fromId"))) {
        openAllGifts(me);
        return;
    }
    auto* details = new SwipeGiftDetails;
    details->setRecord(m_data);
    PopUper::show(details);
}

QUrl RenderPresentView::defaultSkinUrl() const
{
    return kThumbSkin;
}

UserMenuPresentsBlock::UserMenuPresentsBlock(QQuickItem* parent) : SkinnableComponent(parent) {}

UserMenuPresentsBlock::~UserMenuPresentsBlock()
{
    clearThumbnails();
}

void UserMenuPresentsBlock::setPresentsAr(const std::optional<QVariantList>& ids)
{
    // No list and an empty list compare as different, so going from one to the other still runs
    // the rebuild and the signal.
    if (ids == m_ids)
        return;
    clearThumbnails();
    m_ids = ids;
    const QString owner = m_user ? m_user->iid() : QString();
    if (m_ids)
        for (const QVariant& id : *m_ids) {
            auto* thumb = new RenderPresentView(
                {{QStringLiteral("id"), id.toString()}, {QStringLiteral("toId"), owner}});
            // This makes the block the QObject owner only; the visual parent comes later from
            // attachThumbnails, so a thumbnail has an owner even while there is no grid.
            thumb->setParent(this);
            m_thumbs.append(thumb);
        }
    attachThumbnails();
    emit presentsChanged();
}

void UserMenuPresentsBlock::setPresentsNum(int n)
{
    if (m_num == n)
        return;
    m_num = n;
    emit presentsChanged();
}

QString UserMenuPresentsBlock::getMoreGiftsText(int n)
{
    return Str::getPluralPhrase(QStringLiteral("gifts_count_p"), n);
}

QString UserMenuPresentsBlock::currentState() const
{
    // Either source is enough: a count of 3 with no list yet gives "presents", while a count of 0
    // with an empty list gives "no_presents".
    return m_num > 0 || (m_ids && !m_ids->isEmpty()) ? QStringLiteral("presents")
                                                     : QStringLiteral("no_presents");
}

QList<RenderPresentView*> UserMenuPresentsBlock::thumbnails() const
{
    QList<RenderPresentView*> out;
    for (const auto& t : m_thumbs)
        if (t)
            out.append(t);
    return out;
}

void UserMenuPresentsBlock::sendClicked()
{
    if (m_user)
        openShop(m_user);
}

void UserMenuPresentsBlock::headClicked()
{
    if (m_user && My::superAdmin())
        openShop(m_user);
}

void UserMenuPresentsBlock::allGiftsClicked()
{
    if (m_user)
        openAllGifts(m_user);
}

QString UserMenuPresentsBlock::str(const QString& key) const
{
    return Str::getBase(key);
}

QUrl UserMenuPresentsBlock::defaultSkinUrl() const
{
    return kBlockSkin;
}

void UserMenuPresentsBlock::skinReady()
{
    SkinnableComponent::skinReady();
    // Thumbnails made while the skin had no grid have waited in m_thumbs and get their place here.
    attachThumbnails();
}

void UserMenuPresentsBlock::clearThumbnails()
{
    // A thumbnail deleted elsewhere has left a null QPointer, and deleting null does nothing.
    for (const auto& t : m_thumbs)
        delete t.data();
    m_thumbs.clear();
}

void UserMenuPresentsBlock::attachThumbnails()
{
    QQuickItem* grid = part(QStringLiteral("presentList"));
    if (!grid)
        return;
    for (const auto& t : m_thumbs)
        if (t && t->parentItem() != grid)
            t->setParentItem(grid);
}

} // namespace lumo
