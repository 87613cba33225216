// The UI shell's gallery: each widget and overlay state on screen, or rendered to PNG.
//   gallery                 a window; keys 1-9 and 0 switch scenes
//   gallery --shot DIR      DIR/<scene>-<scale>x-<ltr|rtl>.png for every scene

#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/UiMetrics.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/ui/menu/SwipeSkinContainer.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

using namespace lumo;

// The QML modules are linked in statically; without these references the linker may drop the
// plugins and the Lumo imports would fail at run time.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

namespace {

// Signed in; everything else (the chat list's width among it) as the application gives it.
struct GalleryHost : OverlayHost {
    bool loggedIn() const override { return true; }
};

// One entry of the gallery. buildScene calls build once the root is in the window; overlay scenes
// ignore the root, as PopUper::show finds the layers by itself.
struct Scene {
    QString name;
    int w, h; // points
    std::function<void(QQmlEngine&, QQuickItem* root)> build;
};

// Creates the object of a QML file; the caller gets it without a parent, or null after the errors
// are printed. In shot mode such an error text names a qrc:/ file, so countWarnings counts it and
// the run fails even though the scene carries on without the object.
QObject* make(QQmlEngine& engine, const QString& url)
{
    QQmlComponent c(&engine, QUrl(url));
    QObject* o = c.create();
    if (!o)
        qWarning().noquote() << c.errorString();
    return o;
}

// The stand-in's string bundles, so the pictures show the texts the app ships.
bool loadStrings(bool rtl)
{
    auto& store = lumo::StringStore::instance();
    // The direction passes in shoot load different sets, so the bundles of the previous pass have
    // to go first.
    store.reset();
    QStringList chain;
    // The order here is the order of the locale chain: ar, en for a right-to-left pass and just en
    // for a left-to-right one.
    for (const char* locale : {"ar", "en"}) {
        if (!rtl && qstrcmp(locale, "ar") == 0)
            continue;
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(QLatin1String(locale)));
        // One missing bundle fails the whole load, before the locale chain is set. shoot then
        // stops with exit code 1.
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "no string bundle" << file.fileName();
            return false;
        }
        store.addBundle(QLatin1String(locale), lumo::StringStore::BASE,
                        QJsonDocument::fromJson(file.readAll()).object());
        chain << QLatin1String(locale);
    }
    store.setLocaleChain(chain);
    return true;
}

// A stand-in for the cameraman picture under IMG_URL/stuff/<res>/.
QString makePictures(const QTemporaryDir& dir)
{
    // The same drawing goes into each resolution folder, so a picture is found whichever one
    // Settings::RESOLUTION names.
    for (const char* res : {"s", "m", "l"}) {
        QDir().mkpath(dir.filePath(QStringLiteral("stuff/%1").arg(QLatin1String(res))));
        QImage img(204, 250, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9E, 0x3C, 0xAF));
        p.drawEllipse(QRectF(62, 20, 80, 80));
        p.setBrush(QColor(0x00, 0x9C, 0xFF));
        p.drawRoundedRect(QRectF(32, 110, 140, 120), 30, 30);
        p.setBrush(QColor(0x21, 0x21, 0x21));
        p.drawRoundedRect(QRectF(120, 130, 70, 44), 8, 8);
        // The painter has to finish with the image before it is saved.
        p.end();
        img.save(dir.filePath(QStringLiteral("stuff/%1/cameraman.png").arg(QLatin1String(res))));
    }
    // The URL holds only as long as the temporary directory, so main keeps that object alive until
    // it returns.
    return QUrl::fromLocalFile(dir.path()).toString();
}

// Builds a new alert for a state name. Names starting with "information" are filled through
// setInfo with texts given here; the others are passed to setState as they are, so they have to be
// states that PopupNewAlert knows.
PopupNewAlert* alert(const QString& state)
{
    auto* a = new PopupNewAlert;
    if (state.startsWith(QLatin1String("information"))) {
        // Read when the scene is built, not when the list of scenes is made, so the layout
        // direction has to be set before buildScene.
        const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
        // This alert has no way out: noBack in its data and setCantBeClosed go together. Its one
        // text serves as both heading and body.
        if (state == QLatin1String("information-refused")) {
            const QString text = lumo::Str::getBase(QStringLiteral("connection_faild"));
            a->setInfo(QVariantMap{{QStringLiteral("main"), text},
                                   {QStringLiteral("head"), text},
                                   {QStringLiteral("w"), 440},
                                   {QStringLiteral("h"), 340},
                                   {QStringLiteral("help"), 280},
                                   {QStringLiteral("noBack"), true}});
            a->setCantBeClosed(true);
        } else {
            a->setInfo(QVariantMap{
                {QStringLiteral("main"),
                 rtl ? QStringLiteral(
                           "لقد بلغت الحد. اقرأ <a href=\"https://example.com/rules\">القواعد</a>.")
                     : QStringLiteral("You have reached the limit of <b>200</b>. Read <a "
                                      "href=\"https://example.com/rules\">the rules</a>.")},
                {QStringLiteral("head"),
                 rtl ? QStringLiteral("حد الاشتراكات") : QStringLiteral("Subscription limit")},
                {QStringLiteral("w"), 440},
                {QStringLiteral("h"), 420},
                {QStringLiteral("help"), 280},
                {QStringLiteral("button"),
                 rtl ? QStringLiteral("شراء") : QStringLiteral("Buy VIP")},
                {QStringLiteral("money"), 300}});
        }
    } else {
        a->setState(state, QVariantMap{{QStringLiteral("showerVersionFromAms"), 10000}});
        if (state == QLatin1String("oldClient"))
            a->setCantBeClosed(true);
    }
    return a;
}

// The list in the order of the keys: 1 is the widgets page, 2 to 9 are the eight alerts, 0 is
// alert-mobile. The ten scenes after these have no key and show up in shot mode only, so a scene
// put in near the front moves the keys of those behind it.
QList<Scene> scenes()
{
    QList<Scene> out;
    out.append({QStringLiteral("widgets"), 760, 650, [](QQmlEngine& e, QQuickItem* root) {
                    if (auto* page = qobject_cast<QQuickItem*>(
                            make(e, QStringLiteral("qrc:/gallery/Widgets.qml")))) {
                        page->setParentItem(root);
                        page->stackBefore(root->childItems().first()); // under the layers
                    }
                }});
    for (const char* s : {"information", "information-refused", "oldClient", "anotherConnection",
                          "dellSU", "bunSU", "needLogin", "settings"}) {
        // The build function runs after this loop has ended, so it captures its own copy of the
        // state.
        const QString state = QString::fromLatin1(s);
        out.append({QStringLiteral("alert-") + state, 760, 650,
                    [state](QQmlEngine&, QQuickItem*) { PopUper::show(alert(state)); }});
    }
    // The alert of alert-oldClient again, in a narrow upright window.
    out.append({QStringLiteral("alert-mobile"), 420, 640, [](QQmlEngine&, QQuickItem*) {
                    PopUper::show(alert(QStringLiteral("oldClient")));
                }});
    // The dialog is shown first so that the sheet comes on top of it. Both QML files have to
    // create an IPopUp for the cast to succeed.
    auto sheetOverDialog = [](QQmlEngine& e, QQuickItem*) {
        if (auto* d = make(e, QStringLiteral("qrc:/gallery/Dialog.qml")))
            PopUper::show(qobject_cast<IPopUp*>(d));
        if (auto* s = make(e, QStringLiteral("qrc:/gallery/Sheet.qml")))
            PopUper::show(qobject_cast<IPopUp*>(s));
    };
    out.append({QStringLiteral("sheet-over-dialog"), 420, 700, sheetOverDialog});
    // Same content as the scene before; the size makes the difference. 420 by 700 is a ratio of
    // 0.6 and counts as upright, 1024 by 600 is about 1.7 and passes the 1.3 limit for landscape
    // in buildScene.
    out.append({QStringLiteral("side-panel-over-dialog"), 1024, 600, sheetOverDialog});
    // The window sizes the app is looked at in: the narrow and the common phone, a tablet
    // upright and a laptop.
    struct Sized {
        const char* state; // an alert state, or "sheet" for a sheet over a dialog
        int w, h;
    };
    for (const Sized& z :
         {Sized{"needLogin", 320, 568}, Sized{"oldClient", 320, 568}, Sized{"sheet", 320, 568},
          Sized{"information-refused", 360, 640}, Sized{"sheet", 360, 640},
          Sized{"sheet", 760, 650}, Sized{"information", 1280, 720}, Sized{"sheet", 1280, 720}}) {
        const QString state = QString::fromLatin1(z.state);
        // The size in the name keeps scenes with the same content apart, for example
        // sheet-over-dialog-320x568 and sheet-over-dialog-360x640; with equal names one picture
        // would overwrite the other.
        const QString name = (state == QLatin1String("sheet") ? QStringLiteral("sheet-over-dialog")
                                                              : QStringLiteral("alert-") + state) +
                             QStringLiteral("-%1x%2").arg(z.w).arg(z.h);
        if (state == QLatin1String("sheet"))
            out.append({name, z.w, z.h, sheetOverDialog});
        else
            out.append({name, z.w, z.h,
                        [state](QQmlEngine&, QQuickItem*) { PopUper::show(alert(state)); }});
    }
    return out;
}

// One scene in `window`: fresh layers, the scene's overlays, and frames until slides end.
QQuickItem* buildScene(QQmlEngine& engine, QQuickWindow& window, const Scene& scene)
{
    // Clears what the previous scene showed, before new layers are made. The new root goes back to
    // the caller, who has to delete it, and who also has to delete the old one.
    PopUper::reset();
    const double s = Settings::SCALE_N;
    // The size settings are in points and have to be in place before the root is created, as the
    // QML reads its metrics while loading. The window takes pixels: 760 by 650 at scale 1.5
    // becomes 1140 by 975.
    Settings::W = scene.w;
    Settings::H = scene.h;
    Settings::landscape = double(scene.w) / scene.h > 1.3;
    UiMetrics::notifyChanged();
    window.resize(int(scene.w * s), int(scene.h * s));
    QQmlComponent c(&engine);
    // The root is written inline; the URL given with it is the base for relative paths and the
    // name that warnings carry. The menu container comes after PopUper and so is drawn above it.
    // Mirroring is set here once and inherited by the children.
    c.setData(QByteArrayLiteral(
                  "import QtQuick\nimport Lumo.Ui\n"
                  "Rectangle { anchors.fill: parent; color: '#ECEFF4'\n"
                  "  LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft\n"
                  "  LayoutMirroring.childrenInherit: true\n"
                  "  PopUper { anchors.fill: parent }\n"
                  "  SwipeMenuContainer { anchors.fill: parent }\n"
                  "}\n"),
              QUrl(QStringLiteral("qrc:/gallery/Root.qml")));
    auto* root = qobject_cast<QQuickItem*>(c.create());
    if (!root) {
        qWarning().noquote() << c.errorString();
        return nullptr;
    }
    // The root needs its visual parent before the scene is built, since its anchors take their
    // size from it. This does not hand over ownership.
    root->setParentItem(window.contentItem());
    scene.build(engine, root);
    // Overlays slide in by FrameTicker, so frames are ticked by hand: 40 rounds with 2 ms of
    // sleep, at least 80 ms. In shot mode nothing else ticks it, as the ticker is attached to a
    // window only in the interactive path.
    for (int i = 0; i < 40; ++i) {
        QThread::msleep(2);
        FrameTicker::instance().tick();
        QCoreApplication::processEvents();
    }
    return root;
}

// Renders 20 scenes at 3 scales in 2 directions, 120 pictures, in one reused window. Returns 0, or
// 1 at the first bundle, root or file that fails; pictures written up to then stay.
int shoot(QQmlEngine& engine, const QString& dir)
{
    QDir().mkpath(dir);
    QQuickWindow window;
    window.show();
    int written = 0;
    for (double scale : {1.0, 1.5, 2.0}) {
        for (bool rtl : {false, true}) {
            // Scale, direction and strings are global state read while a scene is built, so they
            // are set before the scenes of the pass.
            Settings::SCALE_N = scale;
            QGuiApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            if (!loadStrings(rtl))
                return 1;
            for (const Scene& scene : scenes()) {
                QQuickItem* root = buildScene(engine, window, scene);
                if (!root)
                    return 1;
                // Another 100 ms or more of event handling, without ticks, so that work Qt has
                // queued can finish before the picture is taken.
                for (int i = 0; i < 20; ++i) {
                    QThread::msleep(5);
                    QCoreApplication::processEvents();
                }
                const QImage shot = window.grabWindow();
                // The scale is printed without trailing zeros: widgets-1x-ltr.png,
                // widgets-1.5x-rtl.png.
                const QString file = QStringLiteral("%1/%2-%3x-%4.png")
                                         .arg(dir, scene.name, QString::number(scale),
                                              rtl ? QStringLiteral("rtl") : QStringLiteral("ltr"));
                if (!shot.save(file)) {
                    qWarning().noquote() << "could not write" << file;
                    return 1;
                }
                ++written;
                // Overlays are cleared while the layers that show them still exist; deleting the
                // root takes those layers away.
                PopUper::reset();
                delete root;
            }
        }
    }
    qInfo("%d pictures in %s", written, qPrintable(dir));
    return 0;
}

// In shot mode every QML warning counts: a broken skin must not pass as a picture.
int g_qmlWarnings = 0;
// The handler that was active before countWarnings, which passes each message on to it so that the
// output stays visible.
QtMessageHandler g_previous = nullptr;
// The test on the text ties a warning to QML by its file name; warnings from elsewhere, such as
// the platform plugin, do not fail the run.
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type >= QtWarningMsg &&
        (message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml"))))
        ++g_qmlWarnings;
    g_previous(type, context, message);
}

// Turns digit keys into scene indexes: 1 gives 0, 9 gives 8 and 0 gives 9. pick has to be set
// before the first key arrives. The filter returns false, so the window still sees the key.
class SceneKeys : public QObject {
public:
    std::function<void(int)> pick;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k >= Qt::Key_0 && k <= Qt::Key_9)
                pick(k == Qt::Key_0 ? 9 : k - Qt::Key_1);
        }
        return false;
    }
};

} // namespace

// Exit codes in shot mode: 0 for a full set, 1 when shoot stopped early, 2 when the pictures were
// written but QML warned.
int main(int argc, char** argv)
{
    QString shotDir;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--shot") == 0)
            shotDir = QString::fromLocal8Bit(argv[i + 1]);
    // Qt reads these when the application object and the first window are made, so they have to be
    // set before QGuiApplication. Pictures then need neither a display nor a GPU.
    if (!shotDir.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    GalleryHost host;
    // The host is installed by address and lives on the stack here, so it has to outlast the
    // windows and overlays.
    OverlayHost::install(&host);
    QTemporaryDir pictures;
    Settings::IMG_URL = makePictures(pictures);
    Settings::RESOLUTION = QStringLiteral("s");
    if (!shotDir.isEmpty()) {
        // Installed before the first scene, so that warnings from loading are counted too.
        g_previous = qInstallMessageHandler(countWarnings);
        const int rc = shoot(engine, shotDir);
        if (rc == 0 && g_qmlWarnings > 0) {
            qWarning("%d QML warnings while rendering", g_qmlWarnings);
            return 2;
        }
        return rc;
    }

    loadStrings(false);
    QQuickWindow window;
    // In the window the ticker follows the window's frames, so slides go on after buildScene has
    // returned.
    FrameTicker::instance().attach(&window);
    const QList<Scene> all = scenes();
    QQuickItem* root = nullptr;
    SceneKeys keys;
    keys.pick = [&](int index) {
        // The list decides which keys do something; a digit beyond its end is ignored.
        if (index < 0 || index >= all.size())
            return;
        PopUper::reset();
        // A null root, at the first pick or after a failed build, is fine to delete.
        delete root;
        root = buildScene(engine, window, all.at(index));
    };
    window.installEventFilter(&keys);
    window.show();
    keys.pick(0);
    return app.exec();
}
