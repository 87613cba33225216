#pragma once

#include <QString>
#include <QVariant>

// Reaches the copy of the store library inside the shared object.
namespace othercopy {
[[gnu::visibility("default")]] const void* handle(const QString& store);
[[gnu::visibility("default")]] QVariant value(const QString& store, const QString& key);
[[gnu::visibility("default")]] bool setValue(const QString& store, const QString& key,
                                             const QVariant& v);
[[gnu::visibility("default")]] bool remove(const QString& store, const QString& key);
} // namespace othercopy
