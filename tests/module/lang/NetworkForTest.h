#pragma once

#include "module/lang/JSONSimpleResourceLoader.h"

#include <QNetworkAccessManager>

using namespace lumo;

namespace lumo::test {

// Installs an HTTP client for the loaders while it lives.
class ScopedNetwork {
public:
    ScopedNetwork() { JSONSimpleResourceLoader::setNetworkAccessManager(&m_manager); }
    ~ScopedNetwork() { JSONSimpleResourceLoader::setNetworkAccessManager(nullptr); }
    ScopedNetwork(const ScopedNetwork&) = delete;
    ScopedNetwork& operator=(const ScopedNetwork&) = delete;

private:
    QNetworkAccessManager m_manager;
};

} // namespace lumo::test
