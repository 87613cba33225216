#pragma once

#include <QPointer>
#include <QString>

class QQuickItem;
class Spinner;

namespace lumo {

// The module's hub of shared static actions. Here: the busy overlay and language groups.
class UniversalActions {
public:
    // "ru", "ar", "as" (Chinese, Japanese, Korean) or "en" for any other code.
    static QString checkLanguageGroup(const QString& code);

    // show: creates the busy overlay once, sets its visibility and puts it on top of the
    // application object's content; !show: removes it, and the next show makes a new one.
    static void progressDialog(bool show = true, bool visible = true);
    static Spinner* busy();

    // Where the overlay goes; the application object by default.
    static void setOverlayParent(QQuickItem* parent);

    static void reset();
};

} // namespace lumo
