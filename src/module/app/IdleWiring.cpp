#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/session/FMSRequest.h"
#include "module/session/side/AMSPreviewer.h"
#include "platform/rtmp/Connection.h"

#include <QGuiApplication>

namespace lumo {

void wireIdle(QObject* owner, std::function<void()> connectProfiles,
              std::function<void()> closeProfiles)
{
    UniversalActions::IdleServices idle;
    // finishMyBroadcast stays empty until the rooms' controller has it (RoomsManager); closing
    // the stream connection ends a broadcast meanwhile.
    idle.closeMain = [] { FMSRequest::nc().close(); };
    idle.closeStream = [] { FMSRequest::liveNc().close(); };
    idle.closeProfiles = std::move(closeProfiles);
    idle.closePreviews = [] { AMSPreviewer::connection().close(); };
    idle.connectMain = &FMSRequest::connectFMS;
    idle.connectStream = &FMSRequest::connectToLiveFMS;
    idle.connectProfiles = std::move(connectProfiles);
    idle.connectPreviews = &AMSPreviewer::connectToAMS;
    idle.mainConnected = [] { return FMSRequest::nc().isConnected(); };
    UniversalActions::setIdleServices(std::move(idle));

    // A desktop app is in the background while none of its windows has the focus.
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui)
        return;
    QObject::connect(gui, &QGuiApplication::applicationStateChanged, owner,
                     [was = gui->applicationState()](Qt::ApplicationState now) mutable {
                         const bool active = now == Qt::ApplicationActive;
                         if (active == (was == Qt::ApplicationActive))
                             return;
                         was = now;
                         UniversalActions::deactivate(!active);
                     });
}

} // namespace lumo
