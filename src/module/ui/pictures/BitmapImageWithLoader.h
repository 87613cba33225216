#pragma once

#include "module/ui/pictures/PictureItem.h"

#include <functional>

namespace lumo {

// A rectangular picture bound to a URL (url: as fetched; avaUrl: the avatar square), with an
// optional heavy blur of its own copy and calls for success and failure.
class BitmapImageWithLoader : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString avaUrl READ url WRITE setAvaUrl NOTIFY urlChanged)
    Q_PROPERTY(bool blur READ blur WRITE setBlur NOTIFY blurChanged)
public:
    explicit BitmapImageWithLoader(QQuickItem* parent = nullptr);
    ~BitmapImageWithLoader() override;

    const QString& url() const { return m_url; }
    void setUrl(const QString& url) { take(url, false); }
    void setAvaUrl(const QString& url) { take(url, true); }
    bool blur() const { return m_blur; }
    void setBlur(bool blur);

    void setErrorCallBack(std::function<void()> fn) { m_error = std::move(fn); }
    void setSuccessCallBack(std::function<void()> fn) { m_success = std::move(fn); }

signals:
    void urlChanged();
    void blurChanged();
    void failed();
    void loaded();

private:
    void take(const QString& url, bool avatar);
    void answer(const QImage& picture);

    QString m_url;
    bool m_blur = false;
    std::function<void()> m_error;
    std::function<void()> m_success;
};

} // namespace lumo
