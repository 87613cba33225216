#pragma once

#include "module/ui/PopUp.h"
#include "module/users/User.h"

#include <functional>
#include <optional>

#include <QJSValue>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace lumo {

// The one alert card: a dialog in one of its named states ("information", "oldClient",
// "anotherConnection", "dellSU", "bunSU", and the sign-in states "needLogin" and "settings").
// Showing an alert replaces any earlier alert (the base compare matches every alert).
class PopupNewAlert : public PopUp {
    Q_OBJECT
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
    Q_PROPERTY(int bgrW READ bgrW NOTIFY sizesChanged)
    Q_PROPERTY(int bgrH READ bgrH NOTIFY sizesChanged)
    Q_PROPERTY(int helpRectAfter READ helpRectAfter NOTIFY sizesChanged)
    Q_PROPERTY(bool mobile READ mobile NOTIFY mobileChanged)
    Q_PROPERTY(bool wantDiscount READ wantDiscount NOTIFY wantDiscountChanged)
    Q_PROPERTY(bool noBackArrow READ noBackArrow NOTIFY contentChanged)
    Q_PROPERTY(QVariantMap _data READ data NOTIFY contentChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY contentChanged)
    Q_PROPERTY(double pictureWidth READ pictureWidth NOTIFY contentChanged)
    Q_PROPERTY(double pictureHeight READ pictureHeight NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(bool headCantClose READ headCantClose NOTIFY currentStateChanged)
    Q_PROPERTY(bool mainIsRich READ mainIsRich NOTIFY contentChanged)
    Q_PROPERTY(QString mainText READ mainText NOTIFY contentChanged)
    Q_PROPERTY(bool buttonShown READ buttonShown NOTIFY contentChanged)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY contentChanged)
    Q_PROPERTY(int buttonMoney READ buttonMoney NOTIFY contentChanged)
    Q_PROPERTY(bool headShown READ headShown NOTIFY contentChanged)
    Q_PROPERTY(bool bodyShown READ bodyShown NOTIFY contentChanged)
    Q_PROPERTY(QVariantList socialNetworks READ socialNetworks NOTIFY currentStateChanged)
    Q_PROPERTY(lumo::User* user READ userObject NOTIFY userChanged)
    Q_PROPERTY(QVariantList banTiers READ banTiers NOTIFY banTiersChanged)
    Q_PROPERTY(bool moderatorTools READ moderatorTools NOTIFY moderatorToolsChanged)
    QML_ELEMENT
public:
    // Lumo::airShowerVersion, the client generation.
    static constexpr int airShowerVersion = 47;
    static inline const QString LINK_COLOR = QStringLiteral("#018598");
    // The social codes of the sign-in buttons, in order.
    static const QStringList& socialCodes();

    explicit PopupNewAlert(QQuickItem* parent = nullptr);
    ~PopupNewAlert() override;

    QString currentState() const { return m_state; }
    int bgrW() const { return m_bgrW; }
    int bgrH() const { return m_bgrH; }
    int helpRectAfter() const { return m_help; }
    bool mobile() const { return m_mobile; }
    bool wantDiscount() const { return m_wantDiscount; }
    bool noBackArrow() const { return m_noBack; }
    QVariantMap data() const { return m_data; }
    QString pictureUrl() const { return m_picture; }
    double pictureWidth() const { return m_pw; }
    double pictureHeight() const { return m_ph; }
    QString title() const { return m_title; }
    // Only the two states that must be answered hide the header's close controls.
    bool headCantClose() const
    {
        return m_state == QLatin1String("oldClient") ||
               m_state == QLatin1String("anotherConnection");
    }
    bool mainIsRich() const { return m_rich; }
    // Rich: the cleaned markup with link formats; plain: the text as given.
    QString mainText() const { return m_main; }
    bool buttonShown() const { return m_buttonShown; }
    QString buttonLabel() const { return m_buttonLabel; }
    int buttonMoney() const { return m_buttonMoney; }
    // The layout's title bar shows only a title, and a body that only repeats the title is shown
    // once, as the body (the refused-connection notice gives one sentence for both).
    bool headShown() const { return !m_title.isEmpty() && !bodyRepeatsTitle(); }
    bool bodyShown() const { return !m_main.isEmpty(); }
    // The sign-in buttons of "needLogin", in order: code, label and colour preset of each.
    QVariantList socialNetworks() const;

    // The user a "bunSU" alert is about, shared by every alert; the nobody user at first.
    static const UserPtr& user();
    User* userObject() const { return user().get(); }
    // The tier buttons of "bunSU": per tier "a" to "e" its letter, label, the price it would
    // cost now (a hint; the server works out the real one), whether it can be bought and the
    // discount flag the purchase takes.
    QVariantList banTiers() const;
    // The fine form and the local ban show only to a moderator.
    bool moderatorTools() const;
    // What a ban of that cost comes to: nothing for a moderator, the discounted price cut to
    // whole coins when the discount holds; a factor that gives no sensible price keeps the cost.
    static int banPrice(int cost, bool moderator, bool discount, double factor);
    // A user id as the server hands them out; anything else never reaches a command or a URL.
    static bool isUserId(const QString& id);
    // The fine form of the maker's web site for that user; empty for an id that is no user id.
    static QUrl fineFormUrl(const QString& userId);
    // The ban's price as the tier button at `tier` works it out; none when nothing is bought.
    std::optional<int> bunSuPrice(const QString& tier) const;

    // "information" from keys; `callBack` stands for the key of that name.
    void setInfo(const QVariantMap& info, std::function<void()> callBack = {});
    void setInfoNull();
    Q_INVOKABLE void setInfo(const QJSValue& info);
    Q_INVOKABLE void setState(const QString& type, const QVariantMap& data = {});

    // The body's markup with the link `hovered` underlined (the skin shows it under the pointer).
    Q_INVOKABLE QString markupWithHover(const QString& hovered) const;
    // Turns bundle markup into the rich text the body shows: only its own tags survive, links
    // only with https; anything else is shown as text.
    static QString cleanMarkup(const QString& markup);
    // For callers that put outside text (names, server text) into a bundle text.
    static QString escape(const QString& text) { return text.toHtmlEscaped(); }
    static QString cameramanUrl();

    Q_INVOKABLE void buttonClicked();
    Q_INVOKABLE void socialClicked(const QString& code);
    Q_INVOKABLE void bigDisReleased() { hide(); }
    Q_INVOKABLE void linkActivated(const QString& href);
    // "bunSU": a tier button, the two moderator tools and the card link.
    Q_INVOKABLE void bunSuCl(const QString& tier);
    Q_INVOKABLE void inPult();
    Q_INVOKABLE void noPult();
    Q_INVOKABLE void confuseClicked();
    // A string of the base bundle (the layout's texts).
    Q_INVOKABLE QString str(const QString& key) const;
    QQuickItem* look() const { return m_look; }

signals:
    void currentStateChanged();
    void sizesChanged();
    void mobileChanged();
    void wantDiscountChanged();
    void contentChanged();
    void userChanged();
    void banTiersChanged();
    void moderatorToolsChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void componentComplete() override;

private:
    void ensureLook();
    QPointer<QQuickItem> m_look;
    void enter(const QString& state);
    void setSizes(int w, int h, int help);
    void resized();
    bool bodyRepeatsTitle() const;
    void enterBan(const QVariantMap& data);
    void setWantDiscount(bool want);
    // The target's id when it may be used, else empty.
    QString targetId() const;

    QString m_state;
    int m_bgrW = 720, m_bgrH = 460, m_help = 460;
    bool m_mobile = false;
    bool m_wantDiscount = false;
    bool m_noBack = false;
    QVariantMap m_data;
    std::function<void()> m_callBackF = [] {};
    QString m_picture;
    double m_pw = 102, m_ph = 125;
    QString m_title;
    bool m_rich = false;
    QString m_main;
    QString m_cleanMain;
    QString m_rawMain; // the body as given, before its markup is cleaned
    bool m_buttonShown = true;
    QString m_buttonLabel;
    int m_buttonMoney = 0;
    // Counts the "bunSU" entries, so a discount answer for an earlier target is dropped.
    quint64 m_banEntry = 0;
};

} // namespace lumo
