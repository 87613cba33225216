#include "module/chat/translator/PopUpTranslator.h"

#include "module/lang/LumoPreloader.h"
#include "module/ui/menu/PopUper.h"
#include "platform/config/Deployment.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

namespace lumo {

namespace {

Q_LOGGING_CATEGORY(lcTranslator, "lumo.translator")

PopUpTranslator::ViewMaker& maker()
{
    static PopUpTranslator::ViewMaker m;
    return m;
}

// Qt WebView draws inside the scene, so the page sits in the content area below the skin's
// close cross and follows the dialog wherever the overlay layer puts it.
QQuickItem* makeQtWebView(QQuickItem* area)
{
    QQmlEngine* engine = qmlEngine(area);
    if (!engine)
        engine = qmlEngine(area->parentItem());
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport QtWebView\nWebView { anchors.fill: parent }\n",
                      QUrl(QStringLiteral("qrc:/Lumo/Chat/TranslatorView.qml")));
    QObject* made = component.beginCreate(engine->rootContext());
    auto* view = qobject_cast<QQuickItem*>(made);
    if (!view) {
        qCWarning(lcTranslator, "no web view: %s", qPrintable(component.errorString()));
        delete made;
        return nullptr;
    }
    view->setParentItem(area);
    component.completeCreate();
    return view;
}

} // namespace

void PopUpTranslator::setViewMaker(ViewMaker m)
{
    maker() = std::move(m);
}

PopUpTranslator::PopUpTranslator(QQuickItem* parent) : PopUpSkinnable(parent)
{
    setImplicitWidth(WIDTH);
    setImplicitHeight(HEIGHT);
    for (const char* side :
         {"paddingLeft", "paddingRight", "paddingTop", "paddingBottom", "paddingLeftMobile",
          "paddingRightMobile", "paddingTopMobile", "paddingBottomMobile"})
        setProperty(side, 0);
}

PopUpTranslator::~PopUpTranslator()
{
    delete m_view.data();
}

QString PopUpTranslator::translationUrl(const QString& text, const QString& lang)
{
    QString host = zb::config::text(QStringLiteral("hosts.translator"));
    if (host.isEmpty())
        host = QStringLiteral("translate.google.com");
    // As a URI component: only ASCII letters, digits and - _ . ! ~ * ' ( ) stay as they are.
    const QByteArray encoded = QUrl::toPercentEncoding(text, "!*'()");
    return QStringLiteral("https://") + host + QStringLiteral("/m/translate#auto/") + lang + u'/' +
           QString::fromLatin1(encoded);
}

PopUpTranslator* PopUpTranslator::open(const QString& text)
{
    auto* popup = new PopUpTranslator;
    popup->setUrl(translationUrl(text, LumoPreloader::DFLT_LANG()));
    PopUper::show(popup);
    return popup;
}

void PopUpTranslator::setUrl(const QString& url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
}

void PopUpTranslator::skinReady()
{
    PopUpSkinnable::skinReady();
    QQuickItem* area = contentGroup();
    if (!area || m_view)
        return;
    m_view = maker() ? maker()(area) : makeQtWebView(area);
    if (!m_view)
        return;
    // The page is asked for once, when the dialog is made.
    m_view->setProperty("url", QUrl(m_url));
}

} // namespace lumo
