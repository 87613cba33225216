#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace lumo {

// The user's account in the maker's browser game; exists only with a city level above 0.
struct RQInfo {
    Q_GADGET
    Q_PROPERTY(QDateTime time MEMBER time)
    Q_PROPERTY(QString inst MEMBER inst)
    Q_PROPERTY(int cityLevel MEMBER cityLevel)
public:
    QDateTime time;
    QString inst;
    int cityLevel = 0;

    bool operator==(const RQInfo&) const = default;
};

} // namespace lumo

Q_DECLARE_METATYPE(lumo::RQInfo)
