#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/video/stream/CroppedVideo.h"

#include <functional>
#include <memory>

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;

// What the header's report and effect buttons open in other parts; the start-up installs them.
struct HeaderServices {
    // The report's evidence: a frame of the view (UserModeration).
    std::function<void(CroppedVideo* view)> takeVideoScreenshot;
    // The complaint popup about the user, shown after `flagClick`.
    std::function<void(const UserPtr& user, std::function<void()> beforeShow)> showComplaint;
    std::function<void(const UserPtr& user)> showEffects;
};

// The header laid over one user's full-size video: the user's badge with the actions on them
// and a close button. "battle" in a room (close leaves it), "callScreen" in a call and
// "takeAvatar" for an avatar photo (close runs the owner's `close`).
class ActionBarTranslation : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(int numInRoom READ numInRoom NOTIFY numInRoomChanged)
    Q_PROPERTY(QString headName READ headName NOTIFY headUserChanged)
    Q_PROPERTY(int headLevel READ headLevel NOTIFY headUserChanged)
    Q_PROPERTY(bool ownHeader READ ownHeader NOTIFY headUserChanged)
    Q_PROPERTY(QString bottomTextCall READ bottomTextCall WRITE setBottomTextCall NOTIFY
                   bottomTextCallChanged)
    Q_PROPERTY(bool mobile MEMBER m_mobile NOTIFY mobileChanged)
    Q_PROPERTY(QString closeGlyph READ closeGlyph CONSTANT)
    Q_PROPERTY(QString presentGlyph READ presentGlyph NOTIFY currentStateChanged)
    QML_ELEMENT
public:
    static inline const QString BATTLE = QStringLiteral("battle");
    static inline const QString CALL_SCREEN = QStringLiteral("callScreen");
    static inline const QString TAKE_AVATAR = QStringLiteral("takeAvatar");

    explicit ActionBarTranslation(QQuickItem* parent = nullptr);

    static void installServices(HeaderServices services);
    // The viewers of the room shown; 1 outside a room or when unknown.
    static int numInRoom();
    static void setNumInRoom(int viewers);
    // The viewer count of the room shown, from the register's figures.
    static void refreshNumInRoom();

    const UserPtr& headUser() const { return m_headUser; }
    void setHeadUser(UserPtr user);
    const UserPtr& bottomUser() const { return m_bottomUser; }
    void setBottomUser(UserPtr user);
    QString headName() const;
    int headLevel() const;
    bool ownHeader() const;
    CroppedVideo* cropVideo() const { return m_cropVideo; }
    void setCropVideo(CroppedVideo* view) { m_cropVideo = view; }
    std::function<void()> flagClick;
    std::function<void()> close;
    QString bottomTextCall() const { return m_bottomTextCall; }
    void setBottomTextCall(const QString& text);
    QString closeGlyph() const { return QString(QChar(0xE826)); }
    QString presentGlyph() const;

    // The presses of the skin's controls.
    Q_INVOKABLE void closePressed();
    Q_INVOKABLE void presentPressed();
    Q_INVOKABLE void headClicked();
    Q_INVOKABLE void reportClicked();
    Q_INVOKABLE void switchCameraPressed();
    Q_INVOKABLE void effectPressed();
    Q_INVOKABLE void callToggleClicked();

signals:
    void numInRoomChanged();
    void headUserChanged();
    void bottomTextCallChanged();
    void mobileChanged();

protected:
    QUrl defaultSkinUrl() const override;

private:
    UserPtr m_headUser;
    UserPtr m_bottomUser;
    QPointer<CroppedVideo> m_cropVideo;
    QString m_bottomTextCall;
    bool m_mobile = true;
};

} // namespace lumo
