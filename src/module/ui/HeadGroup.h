#pragma once

#include "module/ui/SkinnableComponent.h"

#include <functional>

#include <QJSValue>

namespace lumo {

// The title bar of dialogs: a title and close buttons that call `close` as soon as pressed.
class HeadGroup : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool mobile READ mobile WRITE setMobile NOTIFY mobileChanged)
    Q_PROPERTY(bool cantClose READ cantClose WRITE setCantClose NOTIFY cantCloseChanged)
    Q_PROPERTY(QString titleAlign READ titleAlign WRITE setTitleAlign NOTIFY titleAlignChanged)
    Q_PROPERTY(QJSValue close READ close WRITE setClose NOTIFY closeChanged)
    // The rounding of the card the bar tops, in pixels: the bar rounds its upper corners to match.
    Q_PROPERTY(double radius MEMBER m_radius NOTIFY radiusChanged)
    QML_ELEMENT
public:
    explicit HeadGroup(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& t);
    bool mobile() const { return m_mobile; }
    void setMobile(bool m);
    bool cantClose() const { return m_cantClose; }
    void setCantClose(bool c);
    QString titleAlign() const { return m_titleAlign; }
    void setTitleAlign(const QString& a);
    QJSValue close() const { return m_close; }
    void setClose(const QJSValue& fn);
    void setCloseFunction(std::function<void()> fn) { m_closeFn = std::move(fn); }

    // Either close button, on press.
    Q_INVOKABLE void closePressed();

signals:
    void textChanged();
    void mobileChanged();
    void cantCloseChanged();
    void titleAlignChanged();
    void closeChanged();
    void radiusChanged();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/HeadGroupSkin.qml"));
    }

private:
    QString m_text;
    bool m_mobile = false;
    bool m_cantClose = false;
    QString m_titleAlign = QStringLiteral("center");
    QJSValue m_close;
    double m_radius = 0;
    std::function<void()> m_closeFn;
};

} // namespace lumo
