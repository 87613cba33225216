#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QKeyEvent;

namespace lumo {

// The visited main screens and dialogs, oldest first, for the back key. Class-wide state only.
class ScreenHistory {
public:
    static inline const QString FIND_USER = QStringLiteral("findUser");
    static inline const QString COINS = QStringLiteral("coins");
    static inline const QString MY_SUBSCRIPTION = QStringLiteral("mySubscription");
    static inline const QString MY_PRESENTS = QStringLiteral("myPresents");
    static inline const QString VIEWERS = QStringLiteral("viewers");

    static constexpr int MaxEntries = 21;

    // Appends an entry of `type` unless it repeats the type added last; an entry held back by
    // the last back step goes in first.
    static void addToScreenHistory(const QString& type);

    static const QStringList& screenHistory();
    // Empties the list; the last type added and the held-back entry stay (log-out).
    static void clearHistory();
    static std::optional<QString> lastHistoryType();
    static std::optional<QString> lastoneBack();

    // One step back through the history.
    static void backButtonClick();
    // The key handler that sees every key press first; true when it consumed the key (its
    // propagation and default action are to stop). Back is Qt::Key_Back and Alt+Left.
    static bool specialKeyAction(QKeyEvent* event);
    // The back key's rules, for any source of a back press (the key, the mouse's back
    // button); true when consumed, false to leave it to the launcher and the platform.
    static bool backPressed();
    // The menu key: the selected broadcaster's user sheet; always consumed.
    static bool menuPressed();
    // The search key: the user search; always consumed.
    static bool searchPressed();
    // Escape: the shown dialog closes, else the drawing box; never consumed.
    static void escapePressed();
    static bool isBackKey(const QKeyEvent& event);

    // A new run of the module (tests).
    static void reset();
};

} // namespace lumo
