#pragma once

#include "module/ui/PopUp.h"

#include <QPointer>
#include <QString>
#include <QUrl>

namespace lumo {

// A framed card dialog whose content is a skin of its own, laid into the frame's content
// group and filling it.
class CardDialog : public PopUpSkinnable {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* content READ content NOTIFY contentChanged)
public:
    CardDialog(int width, int height, QQuickItem* parent = nullptr);
    ~CardDialog() override;

    QQuickItem* content() const { return m_content; }
    Q_INVOKABLE QString str(const QString& key) const;

signals:
    void contentChanged();

protected:
    virtual QUrl contentUrl() const = 0;
    void skinReady() override;

private:
    QPointer<QQuickItem> m_content;
};

} // namespace lumo
