#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zb::rtmp {

// The RTMP handshake as a byte-level state machine: feed it what the socket read, send what it
// hands back. The client offers the digest form; a server that does not answer it in kind is
// treated as a plain one. The server answers a digest client with digests and anyone else with
// the plain echo.
class Handshake {
public:
    enum class Role { Client, Server };
    static constexpr int kPacketSize = 1536;

    explicit Handshake(Role role, bool digest = true);

    // Client: C0 and C1. Server: nothing.
    QByteArray start();
    // Consumes handshake bytes from `in`, appends replies to `out` and returns how many bytes it
    // used; bytes past the handshake are left for the chunk layer.
    qsizetype feed(QByteArrayView in, QByteArray& out);

    bool done() const { return m_state == State::Done; }
    bool failed() const { return m_state == State::Failed; }
    QString error() const { return m_error; }
    // The peer answered with valid digests (both directions of the digest form).
    bool peerUsedDigest() const { return m_peerDigest; }
    // Client side: S2 carried our digest or echoed C1.
    bool peerVerified() const { return m_peerVerified; }

    // Offset of the 32-byte digest in a C1/S1 packet under the two known layouts.
    static int digestOffset(const char* packet, int scheme);
    // Finds a digest made with `key` in `packet`; -1 when neither layout holds one.
    static int findDigest(const QByteArray& packet, QByteArrayView key);

private:
    enum class State { Start, WaitVersion, WaitPacket1, WaitPacket2, Done, Failed };
    void fail(QString why);
    void clientGotS1(QByteArray& out);
    void clientGotS2();
    void serverGotC1(QByteArray& out);

    Role m_role;
    bool m_digest;
    State m_state = State::Start;
    QByteArray m_buffer;
    QByteArray m_own1;      // C1 or S1 as sent
    QByteArray m_peer1;     // S1 or C1 as received
    QByteArray m_ownDigest; // digest inside our packet 1
    QByteArray m_peerDigest1;
    bool m_peerDigest = false;
    bool m_peerVerified = false;
    QString m_error;
};

} // namespace zb::rtmp
