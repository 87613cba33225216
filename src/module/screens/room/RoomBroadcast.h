#pragma once

// The register's interim record type must be seen before the live one is declared.
#include "module/screens/catalogue/PostersScreen.h"
#include "module/ui/SkinnableComponent.h"

#include <functional>
#include <memory>

#include <QImage>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

inline namespace live {
class BroadcastData;
}
using BroadcastPtr = std::shared_ptr<live::BroadcastData>;
class CroppedVideo;
class User;

// One like heart's flight: a sway that grows, a rise that speeds up, a drift towards the
// middle, and a fade over the second of its two seconds. Positions are the heart's origin (its
// bottom centre) in the host.
struct HeartFlight {
    double x = 0, y = 0;
    double x0 = 0, y0 = 0;
    double sway = 0, speed = 1, drift = 1;
    int t = 0;
    double rotation = 0;
    double alpha = 1;

    // `random` gives uniform numbers in [0, 1).
    static HeartFlight start(double startX, double startY, double hostWidth,
                             const std::function<double()>& random);
    // One frame; false once the heart has faded out.
    bool step();
};

// One broadcaster's tile in the room: live video with a camera, else a photo or round avatar;
// the effect clips and like hearts play over it. A tap goes to the room screen.
class RoomBroadcast : public SkinnableComponent {
    Q_OBJECT
    Q_MOC_INCLUDE("module/users/User.h")
    Q_MOC_INCLUDE("module/video/stream/BroadcastData.h")
    Q_MOC_INCLUDE("module/video/stream/CroppedVideo.h")
    Q_PROPERTY(lumo::live::BroadcastData* brData READ brData NOTIFY brDataChanged)
    Q_PROPERTY(bool main READ main WRITE setMain NOTIFY mainChanged)
    Q_PROPERTY(bool mute READ mute WRITE setMute NOTIFY muteChanged)
    Q_PROPERTY(QString viewState READ viewState NOTIFY viewStateChanged)
    Q_PROPERTY(lumo::User* user READ userObject NOTIFY brDataChanged)
    Q_PROPERTY(QString userPhoto READ userPhoto NOTIFY viewStateChanged)
    Q_PROPERTY(lumo::CroppedVideo* cropVid READ cropVid CONSTANT)
    Q_PROPERTY(int effectCount READ effectCount NOTIFY effectsChanged)
    QML_ELEMENT
public:
    static inline const QString ROUND_PHOTO = QStringLiteral("roundPhoto");
    static inline const QString FULL_SCREEN_PHOTO = QStringLiteral("fullScreenPhoto");
    static inline const QString VIDEO_BIG = QStringLiteral("videoBig");
    static inline const QString VIDEO_SMALL = QStringLiteral("videoSmall");
    static constexpr int MAX_EFFECTS = 2;
    static constexpr int HEART_WIDTH = 28;
    static constexpr int HEART_DEPTH = 90;

    explicit RoomBroadcast(QQuickItem* parent = nullptr);
    ~RoomBroadcast() override;

    // The view state for a big tile or not, without a camera or with, and the third flag (the
    // room is in full-screen mode); `hasPhoto` is the broadcaster's.
    static QString getState(bool big, bool noCam, bool third, bool hasPhoto);

    live::BroadcastData* brData() const { return m_data.get(); }
    const BroadcastPtr& record() const { return m_data; }
    void setBrData(BroadcastPtr data);
    QString uid() const;
    User* userObject() const;
    QString userPhoto() const;
    bool main() const { return m_main; }
    void setMain(bool main);
    bool mute() const { return m_mute; }
    void setMute(bool mute);
    QString viewState() const { return m_viewState; }
    CroppedVideo* cropVid() const { return m_cropVid; }

    // Empties the tile: a nobody user without camera.
    void clear();
    bool isEmptied() const;

    // The effect clip of an id, sized to cover the tile; what makes the clips is installed by
    // the effects (none: no clip shows). The clip item is reparented to the tile.
    using ClipFactory = std::function<QQuickItem*(const QString& clip)>;
    static void setClipFactory(ClipFactory factory);
    struct EffectSpec {
        QString clip;
        int shownMs;
        bool fades;
    };
    // The clip and timing of an effect id; none for ids outside the table ("magic_draw" too).
    static std::optional<EffectSpec> effectSpec(const QString& effectId);
    // Plays an effect over the tile: at most two show, a third removes the oldest.
    Q_INVOKABLE bool addEffect(const QString& effectId);
    int effectCount() const;
    QList<QQuickItem*> effects() const;

    // Flies a like heart up through `host` (this tile when null); none in full-screen mode.
    void addHeart(const QImage& picture, QQuickItem* host = nullptr);
    // The random source of the hearts (tests seed it).
    static void setRandom(std::function<double()> random);

    Q_INVOKABLE void clicked();

signals:
    void brDataChanged();
    void mainChanged();
    void muteChanged();
    void viewStateChanged();
    void effectsChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void geometryChange(const QRectF& now, const QRectF& old) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateView();
    void removeClip(QQuickItem* clip);

    BroadcastPtr m_data;
    QMetaObject::Connection m_dataChanged;
    bool m_main = false;
    bool m_mute = false;
    QString m_viewState;
    CroppedVideo* m_cropVid = nullptr;
    QQuickItem* m_effectWrapper = nullptr;
};

} // namespace lumo
