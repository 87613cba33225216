/*
 * Shows a fixed series of rule pages and carries on with a waiting action once the last one is
 * confirmed. The current page name is the one piece of page state: index, picture and texts are
 * derived from it, and a single signal refreshes them all. Confirming steps forward, and on the
 * last page it records the acceptance, closes the popup and then runs the callback. The visible
 * look is a separate QML item, made when the popup first stands under a parent with an engine and
 * resized along with it.
 */
#include "module/profiles/moderation/Terms.h"

#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"
#include "platform/store/Store.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {

Terms::Services& services()
{
    static Terms::Services s;
    return s;
}

const ModuleReset resetTerms(ResetOrder::Moderation, [] { services() = {}; });

QString text(const QString& key)
{
    if (services().text)
        return runHook(services().text, key).value_or(key);
    return Str::getBase(key);
}

const QUrl kSkin(QStringLiteral("qrc:/Lumo/Profiles/skins/TermsSkin.qml"));

} // namespace

void Terms::installServices(Services s)
{
    services() = std::move(s);
}

const QStringList& Terms::states()
{
    // The order is the display order and must match pictures(), as both lists are read with the
    // same index. The names also end the text keys: "sexual" gives "terms_sexual" and
    // "terms_link_sexual".
    static const QStringList pages{QStringLiteral("sexual"), QStringLiteral("bulling"),
                                   QStringLiteral("underage")};
    return pages;
}

const QStringList& Terms::pictures()
{
    static const QStringList names{QStringLiteral("tut_01"), QStringLiteral("tut_02"),
                                   QStringLiteral("tut_03")};
    return names;
}

Terms::Terms(QQuickItem* parent) : PopUp(parent), m_page(states().first())
{
    setScreenNameP(QStringLiteral("terms"));
    // Bigger than any screen, so the popup layer lays it over the whole screen.
    setImplicitSize(1e5, 1e5);
}

Terms::~Terms() = default;

int Terms::pageIndex() const
{
    // indexOf() gives -1 for a name not in the list; clamping it to 0 keeps the at() calls that
    // use this index in range.
    return std::max<int>(0, int(states().indexOf(m_page)));
}

void Terms::setPage(const QString& page)
{
    if (m_page == page || !states().contains(page))
        return;
    m_page = page;
    emit pageChanged();
}

QString Terms::pictureUrl() const
{
    const QString& name = pictures().at(pageIndex());
    if (services().stuffUrl)
        return runHook(services().stuffUrl, name).value_or(QString());
    return BitmapLoaderManager::getStuffURL(name);
}

QString Terms::pageText() const
{
    return text(QStringLiteral("terms_") + states().at(pageIndex()));
}

QString Terms::linkText() const
{
    return text(QStringLiteral("terms_link_") + states().at(pageIndex()));
}

void Terms::infoClicked()
{
    if (m_page.isEmpty())
        m_page = states().first();
    const int at = pageIndex();
    // With three pages, indexes 0 and 1 move on; at index 2 the test 3 < 3 fails and the
    // acceptance below runs.
    if (at + 1 < states().size()) {
        setPage(states().at(at + 1));
        return;
    }
    runHook(services().setConfirmed, true);
    // A failed write leaves the flag in memory: the start goes on all the same.
    if (const auto& store = My::lso())
        store->setValue(QStringLiteral("termsConfirmed"), true);
    // The popup may go with the close: keep what runs after it.
    const std::function<void()> next = callBack;
    // close() is used only when this popup is the current screen; otherwise it is closed by its
    // class, so that another popup on show is not the one closed.
    if (PopUper::currentScreen() == this)
        PopUper::close();
    else
        PopUper::closeByClass(&Terms::staticMetaObject);
    if (next)
        next();
}

void Terms::closeClicked()
{
    hide();
}

void Terms::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUp::itemChange(change, data);
    // The item is null when the popup is taken out of its parent, and then there is nothing to
    // build under.
    if (change == ItemParentHasChanged && data.item)
        ensureLook();
}

void Terms::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PopUp::geometryChange(newGeometry, oldGeometry);
    if (m_look)
        m_look->setSize(size());
}

// Made once the popup stands under a QML engine (the popup layer's).
void Terms::ensureLook()
{
    if (m_look || m_lookTried)
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    // Leaves before the tried flag is set, so a later change of parent can try again.
    if (!engine)
        return;
    // Set before the skin is made, so a skin that fails to load is not retried at each change of
    // parent.
    m_lookTried = true;
    QQmlComponent component(engine, kSkin, QQmlComponent::PreferSynchronous);
    m_look = SkinnableComponent::instantiateSkin(this, &component, engine);
    // Size changes that came before the look existed were not passed on to it, so it takes the
    // current size here.
    if (m_look)
        m_look->setSize(size());
}

} // namespace lumo
