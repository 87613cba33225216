#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"

#include <optional>

#include <QPointer>
#include <QVariant>

namespace lumo {

class SettingButton;
class SliderOneButton;

// Which pushes the service sends to this device. The choices live on the server: read when
// the sheet opens, written back 3000 ms after the last flip or on the frame after it leaves.
// The fields follow the server: they change only when a write succeeds, and a failed write
// puts the switches back and says so.
class SwipeMenuNotification : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(bool goLive READ goLive NOTIFY fieldsChanged)
    Q_PROPERTY(bool privateMsg READ privateMsg NOTIFY fieldsChanged)
    Q_PROPERTY(bool friendBan READ friendBan NOTIFY fieldsChanged)
    Q_PROPERTY(bool disablePushNotification READ disablePushNotification NOTIFY fieldsChanged)
    QML_ELEMENT
public:
    static constexpr int GAP_SLIDER = 16;
    static constexpr qint64 SEND_DELAY_MS = 3000;
    static inline const QString LOADING = QStringLiteral("loading");
    static inline const QString NORMAL = QStringLiteral("normal");
    static inline const QString SETTINGS_METHOD = QStringLiteral("/push/settings");
    // The banner text when a write did not go through.
    static inline const QString SAVE_FAILED_KEY = QStringLiteral("push_settings_save_failed");

    struct Choices {
        bool goLive = false;
        bool privateMsg = false;
        bool friendBan = false;
        bool operator==(const Choices&) const = default;
    };

    explicit SwipeMenuNotification(QQuickItem* parent = nullptr);
    ~SwipeMenuNotification() override;

    bool goLive() const { return m_fields.goLive; }
    bool privateMsg() const { return m_fields.privateMsg; }
    bool friendBan() const { return m_fields.friendBan; }
    bool disablePushNotification() const { return m_disablePush; }

    // The server's reply: its three members, each a JSON Boolean, or nothing.
    static std::optional<Choices> parseReply(const QVariant& reply);
    // The write's `settings` text, members in the order the server reads them.
    static QByteArray settingsJson(const Choices& choices);

    SettingButton* row(const QString& key) const;
    SliderOneButton* slider(const QString& key) const;
    Q_INVOKABLE QString label(const QString& key) const;
    // A tap on the row of "goLive", "privateMsg" or "friendBan".
    Q_INVOKABLE void rowClicked(const QString& key);

    void onClose() override;

signals:
    void fieldsChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void skinReady() override;

private:
    void read();
    void applyRead(const Choices& choices);
    Choices switches() const;
    void showSwitches(const Choices& choices);
    void send();
    // The write of `wanted`; its outcome lands on `sheet` while it lives.
    static void post(QPointer<SwipeMenuNotification> sheet, Choices wanted);
    void scheduleLeaveSend();

    Choices m_fields;
    bool m_disablePush = false;
    bool m_leaveSendScheduled = false;
};

} // namespace lumo
