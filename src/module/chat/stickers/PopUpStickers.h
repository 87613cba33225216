#pragma once

#include "module/ui/GroupFilled.h"
#include "module/ui/PopUp.h"
#include "module/ui/SkinnableComponent.h"

#include <functional>
#include <optional>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class PageCards;
class PageStickers;
class PopUpStickers;
class BitmapImageWithLoader;

// What the picker needs of its neighbours above (the sign-in state and sheets, the open private
// dialog, the chat input, the coin purchase); the start-up installs them. Unset: nobody is
// signed in, a sticker goes nowhere and nothing is bought.
struct StickerServices {
    std::function<bool()> signedIn;
    std::function<void()> showLogInForGuest;
    std::function<void()> showLogin;
    // True when a private dialog stands open in the menu layer and took the sticker.
    std::function<bool(const QString& code)> sendToDialog;
    std::function<void(const QString& code)> sendToChat;
    // Sends the purchase of one pack; true only when it went out.
    std::function<bool(const QString& pack, int price)> buy;
};

// Observable face of the picker's class-wide counts.
class StickersNotifier : public QObject {
    Q_OBJECT
signals:
    void stickersChanged();
    void numOfCurrentStickerChanged(int count);
};

// One tab of the picker's bar: the pack's icon; selected, it takes the page's colour.
class PopUpStickersTab : public GroupFilled {
    Q_OBJECT
    Q_PROPERTY(QString stickersPackType READ stickersPackType CONSTANT)
    Q_PROPERTY(bool selected READ selected NOTIFY lookChanged)
    Q_PROPERTY(bool over READ over NOTIFY lookChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by its picker")
public:
    static constexpr unsigned NORMAL = 0x4B4F56;
    static constexpr unsigned OVER = 0x3B3E45;
    static constexpr unsigned SELECTED = 0xF5F6FA;

    PopUpStickersTab(const QString& type, const QString& iconURL, QQuickItem* parent = nullptr);

    const QString& stickersPackType() const { return m_type; }
    const QString& iconURL() const { return m_iconUrl; }
    bool selected() const { return m_selected; }
    void setSelected(bool on);
    bool over() const { return m_over; }
    void setOver(bool on);
    unsigned lookColor() const;

signals:
    void lookChanged();
    void pressed(const QString& type);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    void restyle();

    QString m_type;
    QString m_iconUrl;
    BitmapImageWithLoader* m_icon;
    bool m_selected = false;
    bool m_over = false;
};

// One sticker of a pack page; a press sends it or offers the pack.
class StickerItem : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString stickerType READ stickerType CONSTANT)
    Q_PROPERTY(QString packType READ packType CONSTANT)
    Q_PROPERTY(QString pictureUrl READ pictureUrl CONSTANT)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
public:
    StickerItem(const QString& code, const QString& pack, QQuickItem* parent = nullptr);

    const QString& stickerType() const { return m_code; }
    const QString& packType() const { return m_pack; }
    QString pictureUrl() const;
    bool hovered() const { return m_hovered; }
    void setHovered(bool on);

    Q_INVOKABLE void clicked();

signals:
    void hoveredChanged();
    void tapped(const QString& code, const QString& pack);

protected:
    QUrl defaultSkinUrl() const override;

private:
    QString m_code;
    QString m_pack;
    bool m_hovered = false;
};

// The stickers of one pack, all on the page at once, over a bar with the user's count, the
// price and the buy button.
class PageStickers : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString stickersPackType READ stickersPackType CONSTANT)
    Q_PROPERTY(int myNumStickers READ myNumStickers NOTIFY myNumStickersChanged)
    Q_PROPERTY(int packPrice READ packPrice CONSTANT)
    Q_PROPERTY(bool free READ free CONSTANT)
    Q_PROPERTY(QString packName READ packName CONSTANT)
    QML_ELEMENT
    QML_UNCREATABLE("made by its picker")
public:
    static constexpr int MIN_CELLS = 20;
    static constexpr int MIN_SIDE = 40; // the cell when the page is too small for one
    static constexpr int BOUGHT = 100;  // stickers one purchase adds

    struct Cells {
        int w = 0, h = 0, side = 0, columns = 0, rows = 0;
        double columnWidth = 0, rowHeight = 0;
    };
    // The cells of a page of that size with that many tiles (at least `least`), rows at most
    // `tall` times a column's width; none when the page is too small for one cell.
    static std::optional<Cells> cellSize(double pageWidth, double pageHeight, int tiles,
                                         int least = MIN_CELLS, double tall = 1.3);

    PageStickers(const QString& pack, QQuickItem* parent = nullptr);

    const QString& stickersPackType() const { return m_pack; }
    int myNumStickers() const { return m_num; }
    int packPrice() const { return m_price; }
    bool free() const { return m_free; }
    QString packName() const;
    QList<StickerItem*> tiles() const;
    const Cells& cells() const { return m_cells; }

    Q_INVOKABLE void buyClicked();
    Q_INVOKABLE QString str(const QString& key) const;

signals:
    void myNumStickersChanged();
    void stickerPressed(const QString& code, const QString& pack);

protected:
    QUrl defaultSkinUrl() const override;
    void skinReady() override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    QQuickItem* grid() const;
    void resizeItems();

    QString m_pack;
    int m_num = 0;
    int m_price = 0;
    bool m_free = false;
    QList<QPointer<StickerItem>> m_tiles;
    Cells m_cells;
};

// The sticker picker: a tab and a page per visible pack, free packs leading in the bar, and the
// game cards last. The counts and the page on show are the class's, shared by every picker.
class PopUpStickers : public PopUp {
    Q_OBJECT
    Q_PROPERTY(QString toUid READ toUid WRITE setToUid NOTIFY toUidChanged)
    Q_PROPERTY(QString currentType READ currentType NOTIFY typeChanged)
    QML_ELEMENT
public:
    static constexpr int WIDTH = 440;
    static constexpr int HEIGHT = 430;
    static constexpr int BAR_HEIGHT = 46;
    static constexpr int TAB_WIDTH = 58;
    static constexpr unsigned BACKGROUND = 0xF5F6FA;
    static constexpr unsigned BAR = 0x2B2D32;
    static constexpr int MAX_CODE = 40; // code units of the longest sticker code
    static inline const QString CARDS = QStringLiteral("cards");
    static inline const QString DEFAULT_TYPE = QStringLiteral("cats");

    static void installServices(StickerServices services);
    // Makes NavigationLogic::openStickers open this picker.
    static void installOpener();
    static const StickerServices& services();
    static StickersNotifier* notifier();

    // Whether the text is one sticker code: a known pack's name, "_", its own part.
    static bool isSticker(const QString& text);
    // The send road's question: one code of a pack the user may use (free or held).
    static bool isOwnSticker(const QString& text);
    static bool isFreePack(const QString& pack);
    // A free pack, or one the user has stickers of.
    static bool mayUse(const QString& pack);

    static const QVariantMap& stickers();
    static void setStickers(const QVariantMap& counts);
    static int countOf(const QString& pack);
    static int numOfCurrentSticker();
    static const QString& currentType();
    static void setCurrentType(const QString& type);
    static QString stuffUrl(const QString& pack);
    static void reset();

    explicit PopUpStickers(QQuickItem* parent = nullptr);

    const QString& toUid() const { return m_toUid; }
    void setToUid(const QString& uid);
    bool showCardsPage() const { return m_showCards; }
    void setShowCardsPage(bool on) { m_showCards = on; }

    // Makes the tabs and pages once; the showing does it when the opener has set the picker.
    void build();
    void setType(const QString& type);
    // A horizontal swipe: +1 when the finger moved right, -1 left, 0 none.
    void swipe(int dx);
    void stickerPressed(const QString& code, const QString& pack);

    const QStringList& types() const { return m_types; }
    const QList<QQuickItem*>& pages() const { return m_pages; }
    QStringList tabOrder() const;
    PopUpStickersTab* tabOf(const QString& type) const;
    PageStickers* pageOf(const QString& pack) const;
    PageCards* cardsPage() const { return m_cards; }
    QQuickItem* tabsGroup() const { return m_bar; }
    QQuickItem* crossLabel() const { return m_cross; }

signals:
    void toUidChanged();
    void typeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Consumes the release of a horizontal drag as a swipe.
    bool trackSwipe(QEvent* event);
    void addTab(PopUpStickersTab* tab, bool leading);
    void layoutBar();
    void layoutPages();

    QString m_toUid;
    bool m_showCards = true;
    bool m_built = false;
    GroupFilled* m_bar = nullptr;
    QQuickItem* m_cross = nullptr;
    QList<PopUpStickersTab*> m_barTabs; // in the bar's order
    QList<QQuickItem*> m_pages;
    QList<PopUpStickersTab*> m_tabs;
    QStringList m_types;
    PageCards* m_cards = nullptr;
    std::optional<QPointF> m_pressAt;
};

} // namespace lumo
