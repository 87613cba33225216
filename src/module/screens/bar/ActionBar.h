#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/ui/buttons/IconButtons.h"

#include <functional>

#include <QColor>
#include <QJSValue>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The top bar of the app's main places: drawer button, two tabs, title and an icon button.
// Its state ("posters", "chatMain", "talk", "myRoom", "subscription") decides which parts
// exist and what each control calls; the skin lays out what look() gives and forwards the
// presses and clicks of the parts here.
class ActionBar : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QJSValue closeAction READ closeActionScript WRITE setCloseActionScript NOTIFY
                   closeActionChanged)
    Q_PROPERTY(QJSValue action READ actionScript WRITE setActionScript NOTIFY actionChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool mobile READ mobile WRITE setMobile NOTIFY mobileChanged)
    Q_PROPERTY(QQuickItem* geadLabel READ geadLabel NOTIFY partsChanged)
    Q_PROPERTY(FontelloButton* button READ button NOTIFY partsChanged)

    // What the skin lays out for the current state (sizes in points).
    Q_PROPERTY(bool hasDrawerButton READ hasDrawerButton NOTIFY lookChanged)
    Q_PROPERTY(bool drawerButtonShown READ drawerButtonShown NOTIFY lookChanged)
    Q_PROPERTY(QString drawerGlyph READ drawerGlyph NOTIFY lookChanged)
    Q_PROPERTY(bool drawerGlyphMirrors READ drawerGlyphMirrors NOTIFY lookChanged)
    Q_PROPERTY(bool hasFillers READ hasFillers NOTIFY lookChanged)
    Q_PROPERTY(bool tabsShown READ tabsShown NOTIFY lookChanged)
    Q_PROPERTY(bool tabsFullWidth READ tabsFullWidth NOTIFY lookChanged)
    Q_PROPERTY(double tabWidth READ tabWidth NOTIFY lookChanged)
    Q_PROPERTY(QString firstTabText READ firstTabText NOTIFY lookChanged)
    Q_PROPERTY(QString secondTabText READ secondTabText NOTIFY lookChanged)
    Q_PROPERTY(bool firstTabActive READ firstTabActive NOTIFY lookChanged)
    Q_PROPERTY(bool secondTabActive READ secondTabActive NOTIFY lookChanged)
    Q_PROPERTY(bool hasTitle READ hasTitle NOTIFY lookChanged)
    Q_PROPERTY(bool titleShown READ titleShown NOTIFY lookChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY lookChanged)
    Q_PROPERTY(bool hasButton READ hasButton NOTIFY lookChanged)
    Q_PROPERTY(bool buttonShown READ buttonShown NOTIFY lookChanged)
    Q_PROPERTY(QString buttonGlyph READ buttonGlyph NOTIFY lookChanged)
    Q_PROPERTY(double barHeight READ barHeight NOTIFY lookChanged)
    Q_PROPERTY(QColor background READ background NOTIFY lookChanged)
    Q_PROPERTY(double topRadius READ topRadius NOTIFY lookChanged)
    Q_PROPERTY(double rowInset READ rowInset NOTIFY lookChanged)
    QML_ELEMENT
public:
    static inline const QString POSTERS = QStringLiteral("posters");
    static inline const QString CHAT_MAIN = QStringLiteral("chatMain");
    static inline const QString TALK = QStringLiteral("talk");
    static inline const QString MY_ROOM = QStringLiteral("myRoom");
    static inline const QString SUBSCRIPTION = QStringLiteral("subscription");
    static inline const QString DRAWER_GLYPH = QString(QChar(0xE848));
    static inline const QString BACK_GLYPH = QString(QChar(0xE825));
    static inline const QString FILTERS_GLYPH = QString(QChar(0xE889));
    static inline const QString CLOSE_GLYPH = QString(QChar(0xE826));

    // What a state shows; texts are bundle keys.
    struct Look {
        bool drawerButton = false, drawerButtonShown = false;
        QString drawerGlyph;
        bool drawerGlyphMirrors = false; // a back arrow points the other way right to left
        bool fillers = false;
        bool tabsShown = false, tabsFullWidth = false;
        double tabWidth = 0; // each tab; with tabsFullWidth, half the bar
        QString firstTabKey, secondTabKey;
        bool firstTabActive = false, secondTabActive = false;
        bool title = false, titleShown = false;
        QString titleKey;
        bool button = false, buttonShown = false;
        QString buttonGlyph;
        double height = 48;
        double backgroundAlpha = 1;
        double topRadius = 0;
        double rowInset = 4;
    };
    // `location` is the navigation's (NavigationLogic::location()).
    static Look lookFor(const QString& state, bool mobile, bool active, const QString& location);

    // Where the tabs lead. The navigation's own unless a test installs recorders; an empty
    // member keeps the navigation's.
    struct Routes {
        std::function<void()> openPosters;  // the catalogue, not forced
        std::function<void()> openMainChat; // the main chat
    };
    static void setRoutes(Routes routes);

    explicit ActionBar(QQuickItem* parent = nullptr);
    ~ActionBar() override;

    // The owner's close and tab switch, from C++; setting one replaces a script function.
    void setCloseAction(std::function<void()> fn);
    void setAction(std::function<void(bool)> fn);
    QJSValue closeActionScript() const { return m_closeScript; }
    void setCloseActionScript(const QJSValue& fn);
    QJSValue actionScript() const { return m_actionScript; }
    void setActionScript(const QJSValue& fn);

    bool active() const { return m_active; }
    void setActive(bool a);
    bool mobile() const { return m_mobile; }
    void setMobile(bool m);

    // A part of the skin that the current state makes; null for one it leaves out, also
    // while a part just left out waits to be deleted.
    Q_INVOKABLE QQuickItem* rowPart(const QString& name) const;
    QQuickItem* geadLabel() const;
    FontelloButton* button() const;

    // What the parts' input calls.
    Q_INVOKABLE void drawerButtonDown();
    Q_INVOKABLE void firstTabDown();
    Q_INVOKABLE void secondTabDown();
    Q_INVOKABLE void buttonClicked();

    const Look& look() const { return m_look; }
    bool hasDrawerButton() const { return m_look.drawerButton; }
    bool drawerButtonShown() const { return m_look.drawerButtonShown; }
    QString drawerGlyph() const { return m_look.drawerGlyph; }
    bool drawerGlyphMirrors() const { return m_look.drawerGlyphMirrors; }
    bool hasFillers() const { return m_look.fillers; }
    bool tabsShown() const { return m_look.tabsShown; }
    bool tabsFullWidth() const { return m_look.tabsFullWidth; }
    double tabWidth() const { return m_look.tabWidth; }
    QString firstTabText() const;
    QString secondTabText() const;
    bool firstTabActive() const { return m_look.firstTabActive; }
    bool secondTabActive() const { return m_look.secondTabActive; }
    bool hasTitle() const { return m_look.title; }
    bool titleShown() const { return m_look.titleShown; }
    QString titleText() const;
    bool hasButton() const { return m_look.button; }
    bool buttonShown() const { return m_look.buttonShown; }
    QString buttonGlyph() const { return m_look.buttonGlyph; }
    double barHeight() const { return m_look.height; }
    QColor background() const;
    double topRadius() const { return m_look.topRadius; }
    double rowInset() const { return m_look.rowInset; }

signals:
    void closeActionChanged();
    void actionChanged();
    void activeChanged();
    void mobileChanged();
    void partsChanged();
    void lookChanged();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/ActionBarSkin.qml"));
    }
    void skinReady() override;
    void stateEntered(const QString& state) override;

private:
    void refresh();
    void runClose();
    void runAction(bool first);

    bool m_active = true;
    bool m_mobile = true;
    Look m_look;
    std::function<void()> m_close;
    std::function<void(bool)> m_action;
    QJSValue m_closeScript;
    QJSValue m_actionScript;
};

} // namespace lumo
