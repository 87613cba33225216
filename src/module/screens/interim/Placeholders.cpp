#include "module/screens/interim/Placeholders.h"

namespace lumo {

InterimDialog::InterimDialog(const QString& screenName, QQuickItem* parent)
    : PopUp(parent), m_name(screenName)
{
    setScreenNameP(screenName);
}

InterimSheet::InterimSheet(const QString& screenName, QQuickItem* parent)
    : SwipeSkinContainer(parent), m_name(screenName)
{
    setScreenNameP(screenName);
}

} // namespace lumo
