#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb::test {

// A private data folder for the test, exported as ZEMBRIO_DATA_DIR while it lives.
class TempDataDir {
public:
    TempDataDir()
    {
        EXPECT_TRUE(m_dir.isValid());
        m_previous = qgetenv("ZEMBRIO_DATA_DIR");
        qputenv("ZEMBRIO_DATA_DIR", m_dir.path().toLocal8Bit());
    }
    ~TempDataDir()
    {
        if (m_previous.isEmpty())
            qunsetenv("ZEMBRIO_DATA_DIR");
        else
            qputenv("ZEMBRIO_DATA_DIR", m_previous);
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace zb::test
