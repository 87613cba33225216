#pragma once

#include "module/ui/pictures/PictureItem.h"

#include <functional>

namespace lumo {

// The round avatar of lists, headers and dialogs: a user's picture in avatar mode (or, with
// allowBig, the big picture cut to croppedTo), a pale placeholder meanwhile, grey at half
// opacity while its user is offline. It is never mirrored.
class Avatar : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(uint color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool allowBig READ allowBig WRITE setAllowBig NOTIFY allowBigChanged)
    Q_PROPERTY(int croppedTo READ croppedTo WRITE setCroppedTo NOTIFY croppedToChanged)
    Q_PROPERTY(bool online READ online WRITE setOnline NOTIFY onlineChanged)
    Q_PROPERTY(QImage source READ source WRITE setSource NOTIFY pictureChanged)
public:
    explicit Avatar(QQuickItem* parent = nullptr);
    ~Avatar() override;

    const QString& url() const { return m_url; }
    void setUrl(const QString& url);
    uint color() const { return m_color; }
    void setColor(uint color);
    bool allowBig() const { return m_allowBig; }
    void setAllowBig(bool allow);
    int croppedTo() const { return m_croppedTo; }
    void setCroppedTo(int side);
    bool online() const { return !greyed(); }
    void setOnline(bool online);
    QImage source() const { return shownPicture(); }
    void setSource(const QImage& picture);

    // Called after every arrival of a picture, also one that is not taken.
    void setCallBack(std::function<void(const QImage&)> callBack)
    {
        m_callBack = std::move(callBack);
    }

signals:
    void urlChanged();
    void colorChanged();
    void allowBigChanged();
    void croppedToChanged();
    void onlineChanged();
    // Every arrival, as the callback.
    void arrived();

private:
    void arrive(const QImage& picture);

    QString m_url;
    uint m_color = 0xFFFFFF;
    bool m_allowBig = false;
    int m_croppedTo = 200;
    std::function<void(const QImage&)> m_callBack;
};

} // namespace lumo
