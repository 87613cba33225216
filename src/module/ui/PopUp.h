#pragma once

#include "module/ui/GroupFilled.h"
#include "module/ui/IPopUp.h"
#include "module/ui/SkinnableComponent.h"

#include <QColor>
#include <QVariantMap>

namespace lumo {

// The overlay flags every dialog carries, as bindable properties.
#define ZB_POPUP_FLAGS                                                                             \
    Q_PROPERTY(bool fullscreen READ fullscreen WRITE setFullscreen NOTIFY fullscreenChanged)       \
    Q_PROPERTY(bool needAuth READ needAuth WRITE setNeedAuth NOTIFY needAuthChanged)               \
    Q_PROPERTY(                                                                                    \
        bool cantBeClosed READ cantBeClosed WRITE setCantBeClosed NOTIFY cantBeClosedChanged)      \
    Q_PROPERTY(                                                                                    \
        QString screenNameP READ screenNameP WRITE setScreenNameP NOTIFY screenNamePChanged)       \
    Q_PROPERTY(double minHeight READ minHeight WRITE setMinHeight NOTIFY minHeightChanged)         \
    Q_PROPERTY(QVariantMap metaData READ metaData WRITE setMetaData NOTIFY metaDataChanged)

// The IPopUp side of the flags, the same in both dialog bases (each declares the signals).
#define ZB_POPUP_FLAG_ACCESSORS(Self)                                                              \
    QQuickItem* popupItem() override                                                               \
    {                                                                                              \
        return this;                                                                               \
    }                                                                                              \
    bool needAuth() const override                                                                 \
    {                                                                                              \
        return m_needAuth;                                                                         \
    }                                                                                              \
    void setNeedAuth(bool v) override                                                              \
    {                                                                                              \
        store(m_needAuth, v, &Self::needAuthChanged);                                              \
    }                                                                                              \
    QString screenNameP() const override                                                           \
    {                                                                                              \
        return m_screenName;                                                                       \
    }                                                                                              \
    void setScreenNameP(const QString& v) override                                                 \
    {                                                                                              \
        store(m_screenName, v, &Self::screenNamePChanged);                                         \
    }                                                                                              \
    bool cantBeClosed() const override                                                             \
    {                                                                                              \
        return m_cantBeClosed;                                                                     \
    }                                                                                              \
    void setCantBeClosed(bool v) override                                                          \
    {                                                                                              \
        store(m_cantBeClosed, v, &Self::cantBeClosedChanged);                                      \
    }                                                                                              \
    void setFullscreen(bool v)                                                                     \
    {                                                                                              \
        store(m_fullscreen, v, &Self::fullscreenChanged);                                          \
    }                                                                                              \
    void setMinHeight(double v)                                                                    \
    {                                                                                              \
        store(m_minHeight, v, &Self::minHeightChanged);                                            \
    }                                                                                              \
    void setMetaData(const QVariantMap& v)                                                         \
    {                                                                                              \
        store(m_metaData, v, &Self::metaDataChanged);                                              \
    }

// The flag storage shared by the two dialog bases.
template <class Self> class PopupFlags {
public:
    bool fullscreen() const { return m_fullscreen; }
    double minHeight() const { return m_minHeight; }
    QVariantMap metaData() const { return m_metaData; }

protected:
    virtual ~PopupFlags() = default;
    template <class T, class Sig> void store(T& field, const T& value, Sig signal)
    {
        if (field == value)
            return;
        field = value;
        emit(static_cast<Self*>(this)->*signal)();
    }
    bool m_fullscreen = false;
    bool m_needAuth = false;
    bool m_cantBeClosed = false;
    QString m_screenName;
    double m_minHeight = 0;
    QVariantMap m_metaData;
};

// The base of plain dialogs, which draw everything themselves.
class PopUp : public GroupFilled, public IPopUp, public PopupFlags<PopUp> {
    Q_OBJECT
    Q_INTERFACES(lumo::IPopUp)
    ZB_POPUP_FLAGS
    QML_ELEMENT
public:
    explicit PopUp(QQuickItem* parent = nullptr);

    ZB_POPUP_FLAG_ACCESSORS(PopUp)

    // Closes the stack's top entry, whatever it is.
    Q_INVOKABLE void hide();
    void onClose() override {}
    // At most one dialog of a class stands on the stack.
    bool compare(IPopUp*) override { return true; }

signals:
    void fullscreenChanged();
    void needAuthChanged();
    void cantBeClosedChanged();
    void screenNamePChanged();
    void minHeightChanged();
    void metaDataChanged();
};

// The base of framed dialogs: a title, paddings and a background colour, drawn by one of two
// skins chosen once: PopUpTitleSkin when the title is non-empty at start, else PopUpSkin.
class PopUpSkinnable : public SkinnableComponent, public IPopUp, public PopupFlags<PopUpSkinnable> {
    Q_OBJECT
    Q_INTERFACES(lumo::IPopUp)
    ZB_POPUP_FLAGS
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(int paddingLeft MEMBER m_paddingLeft NOTIFY paddingsChanged)
    Q_PROPERTY(int paddingRight MEMBER m_paddingRight NOTIFY paddingsChanged)
    Q_PROPERTY(int paddingTop MEMBER m_paddingTop NOTIFY paddingsChanged)
    Q_PROPERTY(int paddingBottom MEMBER m_paddingBottom NOTIFY paddingsChanged)
    Q_PROPERTY(int paddingLeftMobile MEMBER m_paddingLeftMobile NOTIFY paddingsChanged)
    Q_PROPERTY(int paddingRightMobile MEMBER m_paddingRightMobile NOTIFY paddingsChanged)
    Q_PROPERTY(int paddingTopMobile MEMBER m_paddingTopMobile NOTIFY paddingsChanged)
    Q_PROPERTY(int paddingBottomMobile MEMBER m_paddingBottomMobile NOTIFY paddingsChanged)
    Q_PROPERTY(uint backgroundColor MEMBER m_backgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(QColor background READ background NOTIFY backgroundColorChanged)
    Q_PROPERTY(QString titleAlign MEMBER m_titleAlign NOTIFY titleAlignChanged)
    Q_PROPERTY(QQuickItem* contentGroup READ contentGroup NOTIFY skinItemChanged)
    Q_PROPERTY(bool titled READ titled NOTIFY skinItemChanged)
    QML_ELEMENT
public:
    explicit PopUpSkinnable(QQuickItem* parent = nullptr);

    ZB_POPUP_FLAG_ACCESSORS(PopUpSkinnable)

    QString title() const { return m_title; }
    void setTitle(const QString& t) { store(m_title, t, &PopUpSkinnable::titleChanged); }
    // The skin part that holds the dialog's content; the dialog's own children move into it.
    QQuickItem* contentGroup() const { return part(QStringLiteral("contentGroup")); }
    // Which skin was chosen (decided once).
    bool titled() const { return m_titled == 1; }
    // backgroundColor as the skins paint it.
    QColor background() const { return QColor::fromRgb(m_backgroundColor & 0xFFFFFF); }

    // Closes the stack's top entry; the skins' close controls call it.
    Q_INVOKABLE void close();
    void onClose() override {}
    bool compare(IPopUp*) override { return true; }

signals:
    void fullscreenChanged();
    void needAuthChanged();
    void cantBeClosedChanged();
    void screenNamePChanged();
    void minHeightChanged();
    void metaDataChanged();
    void titleChanged();
    void paddingsChanged();
    void backgroundColorChanged();
    void titleAlignChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void skinReady() override;
    // A content skin made from `skin` inside the content group and kept at its size; null when
    // the frame's skin or its engine is not there yet, or the content skin fails.
    QQuickItem* makeContent(const QUrl& skin);
    // The frame's whole area keeps presses from the popup layer beneath, which would close it.
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_title;
    int m_paddingLeft = 24, m_paddingRight = 24, m_paddingTop = 24, m_paddingBottom = 24;
    int m_paddingLeftMobile = 10, m_paddingRightMobile = 10, m_paddingTopMobile = 10,
        m_paddingBottomMobile = 10;
    uint m_backgroundColor = 0xF5F6FA;
    QString m_titleAlign = QStringLiteral("center");
    mutable int m_titled = -1; // -1 undecided
};

} // namespace lumo
