/*
 * Shows the connection rejection alert twice and checks its look, that the user has no way to
 * close it, and that the second showing replaces the first instead of stacking on it.
 */
#include "module/screens/popups/RejectionAlert.h"

#include "OverlayFixture.h"
#include "module/screens/popups/PopupNewAlert.h"

#include <QtQml/qqmlextensionplugin.h>

using namespace lumo;

// Statically linked QML modules are not registered unless imported, and the macro has to stand
// outside any namespace.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

namespace {

class RejectionAlertTest : public OverlayFixture {};

TEST_F(RejectionAlertTest, NotClosableWithoutButtonAndReplacedByTheNext)
{
    lumo::showRejectionAlert(&owner);
    ASSERT_EQ(PopUper::popups().size(), 1);
    // The stack holds IPopUp pointers, so the QObject side is reached by a dynamic_cast before
    // qobject_cast can be used.
    auto* first = qobject_cast<PopupNewAlert*>(dynamic_cast<QObject*>(PopUper::popups().front()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->currentState(), QStringLiteral("information"));
    EXPECT_EQ(first->title(), QStringLiteral("connection_faild")); // no bundle loaded: the key
    EXPECT_EQ(first->mainText(), QStringLiteral("connection_faild"));
    EXPECT_EQ(first->bgrW(), 440);
    EXPECT_EQ(first->bgrH(), 340);
    EXPECT_EQ(first->helpRectAfter(), 280);
    EXPECT_TRUE(first->noBackArrow());
    EXPECT_FALSE(first->buttonShown());
    EXPECT_TRUE(first->cantBeClosed());
    EXPECT_FALSE(first->needAuth());

    lumo::showRejectionAlert(&owner);
    ASSERT_EQ(PopUper::popups().size(), 1);
    EXPECT_NE(dynamic_cast<QObject*>(PopUper::popups().front()), static_cast<QObject*>(first));
}

} // namespace
