/*
 * Stands in for the network under UserLoader: each batch is kept with its callback until the test
 * answers it by index, in whatever order it likes.
 */
#pragma once

#include "module/users/UserLoader.h"

#include <QList>
#include <QStringList>

using namespace lumo;

namespace lumo::test {

// Records each batch and lets the test answer it.
class FakeTransport final : public ProfileTransport {
public:
    struct Batch {
        QStringList ids;
        std::function<void(std::optional<QVariantMap>)> done;
    };

    bool isConnected() const override { return connected; }
    void loadUsers(const QStringList& ids,
                   std::function<void(std::optional<QVariantMap>)> done) override
    {
        batches.append({ids, std::move(done)});
    }
    // An empty reply plays a failed request. The batch stays in the list, so later indexes do not
    // shift.
    void answer(int index, std::optional<QVariantMap> reply)
    {
        batches[index].done(std::move(reply));
    }

    bool connected = true;
    QList<Batch> batches;
};

inline QVariantMap profile(const QString& name)
{
    return {{QStringLiteral("name"), name}};
}

} // namespace lumo::test
