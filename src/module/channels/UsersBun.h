#pragma once

#include "module/channels/UsersBanElement.h"

#include <memory>

#include <QObject>
#include <QVariantMap>

namespace lumo {

// The five ban tariffs "a" to "e" of "basicData"; a tier the server leaves out stays none.
class UsersBun : public QObject {
    Q_OBJECT
    Q_PROPERTY(UsersBanElement* a READ a NOTIFY aChanged)
    Q_PROPERTY(UsersBanElement* b READ b NOTIFY bChanged)
    Q_PROPERTY(UsersBanElement* c READ c NOTIFY cChanged)
    Q_PROPERTY(UsersBanElement* d READ d NOTIFY dChanged)
    Q_PROPERTY(UsersBanElement* e READ e NOTIFY eChanged)
public:
    static constexpr int TIERS = 5;

    explicit UsersBun(const QVariantMap& tiers = {}, QObject* parent = nullptr);

    UsersBanElement* a() const { return m_tiers[0].get(); }
    UsersBanElement* b() const { return m_tiers[1].get(); }
    UsersBanElement* c() const { return m_tiers[2].get(); }
    UsersBanElement* d() const { return m_tiers[3].get(); }
    UsersBanElement* e() const { return m_tiers[4].get(); }
    // The tier by its name "a" to "e"; none for another name or a tier left out.
    UsersBanElement* tier(const QString& name) const;

    void setTier(const QString& name, std::shared_ptr<UsersBanElement> element);

    // What a ban of that tier costs the signed-in user: nothing for a moderator, else the
    // tier's cost, times the discount factor (cut to an integer) when the discount is asked.
    static int banCost(const UsersBanElement& tier, bool moderator, bool discount,
                       double discountFactor);

signals:
    void fieldChanged(const QString& field, const QVariant& oldValue, const QVariant& newValue);
    void aChanged();
    void bChanged();
    void cChanged();
    void dChanged();
    void eChanged();

private:
    std::shared_ptr<UsersBanElement> m_tiers[TIERS];
};

} // namespace lumo
