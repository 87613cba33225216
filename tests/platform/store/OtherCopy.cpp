/*
 * Each function opens the store by name in the library copy linked here and forwards one call, so
 * the caller never owns a Store of that copy.
 */
#include "OtherCopy.h"

#include "platform/store/Store.h"

namespace othercopy {
const void* handle(const QString& store)
{
    return zb::store::Store::open(store).get();
}
QVariant value(const QString& store, const QString& key)
{
    return zb::store::Store::open(store)->value(key);
}
bool setValue(const QString& store, const QString& key, const QVariant& v)
{
    return zb::store::Store::open(store)->setValue(key, v);
}
bool remove(const QString& store, const QString& key)
{
    return zb::store::Store::open(store)->remove(key);
}
} // namespace othercopy
