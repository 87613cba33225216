#pragma once

#include <QSslCertificate>
#include <QSslKey>

namespace zb::test {

struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

// A fresh self-signed P-256 certificate for 127.0.0.1, valid for a day and its own CA. Each
// one has its own subject and serial, so a trust lookup by issuer name never finds another
// test server's certificate.
TestCertificate makeTestCertificate();

} // namespace zb::test
