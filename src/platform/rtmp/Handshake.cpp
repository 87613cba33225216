/*
 * Runs either end of the RTMP opening exchange: a version byte, then two 1536-byte packets each
 * way, before chunks flow. Packet 1 may hide a 32-byte HMAC-SHA256 digest at an offset computed
 * from its own bytes; packet 2 is then signed with a key made from the digest in the other side's
 * packet 1. Without such a digest, packet 2 is an echo. A client calls start() first, then both
 * roles push socket bytes through feed(), which gathers packets across calls, advances m_state and
 * appends what must be sent. The client keeps its packet 1 and digest because checking S2 needs
 * them.
 */
#include "platform/rtmp/Handshake.h"

#include "platform/time/Clock.h"
#include "platform/time/Random.h"

#include <cstring>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace zb::rtmp {

namespace {

constexpr int kDigestLength = 32;

// The public key texts of the Flash handshake: a readable prefix and 32 fixed bytes.
constexpr unsigned char kKeyTail[32] = {
    0xF0, 0xEE, 0xC2, 0x4A, 0x80, 0x68, 0xBE, 0xE8, 0x2E, 0x00, 0xD0, 0xD1, 0x02, 0x9E, 0x7E, 0x57,
    0x6E, 0xEC, 0x5D, 0x2D, 0x29, 0x80, 0x6F, 0xAB, 0x93, 0xB8, 0xE6, 0x36, 0xCF, 0xEB, 0x31, 0xAE};

QByteArray fullKey(const char* prefix)
{
    QByteArray key(prefix);
    // The size is passed explicitly because the tail contains a zero byte, where a C-string append
    // would stop.
    key.append(reinterpret_cast<const char*>(kKeyTail), sizeof kKeyTail);
    return key;
}
const QByteArray& playerKey() // the first 30 bytes sign C1
{
    static const QByteArray key = fullKey("Genuine Adobe Flash Player 001");
    return key;
}
const QByteArray& serverKey() // the first 36 bytes sign S1
{
    static const QByteArray key = fullKey("Genuine Adobe Flash Media Server 001");
    return key;
}
// These lengths cover just the readable prefix, which signs packet 1; the keys for packet 2 are
// derived with the full 62 or 68 bytes.
constexpr int kPlayerKeyShort = 30;
constexpr int kServerKeyShort = 36;

QByteArray hmac(QByteArrayView key, QByteArrayView data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), size_t(data.size()), out, &len);
    return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

// HMAC over the packet without its digest bytes.
QByteArray packetDigest(const QByteArray& packet, int offset, QByteArrayView key)
{
    // Leaving the digest bytes out lets the sender sign before writing them and the receiver check
    // afterwards: both hash 1536 - 32 = 1504 bytes.
    QByteArray rest;
    rest.reserve(Handshake::kPacketSize - kDigestLength);
    rest.append(packet.constData(), offset);
    rest.append(packet.constData() + offset + kDigestLength,
                Handshake::kPacketSize - offset - kDigestLength);
    return hmac(key, rest);
}

// Most significant byte first, whatever the host order: 0x01020304 is stored as 01 02 03 04.
void writeU32(char* p, quint32 v)
{
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

QByteArray randomPacket(const unsigned char version[4])
{
    QByteArray packet = time::random().bytes(Handshake::kPacketSize);
    packet.resize(Handshake::kPacketSize);
    // The clock, cut to 32 bits, overwrites bytes 0-3 and the version bytes 4-7. Both must be in
    // place before a digest is made, since the digest covers them.
    writeU32(packet.data(), quint32(time::now()));
    std::memcpy(packet.data() + 4, version, 4);
    return packet;
}

} // namespace

Handshake::Handshake(Role role, bool digest) : m_role(role), m_digest(digest)
{
    // A server can be fed at once; a client in Start consumes nothing until start() has run.
    m_state = role == Role::Client ? State::Start : State::WaitVersion;
}

int Handshake::digestOffset(const char* p, int scheme)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // Four bytes are summed and wrapped to 0-727. Bytes 1, 2, 3, 4 give 10 + 12 = 22. The largest
    // offset is 739 here and 1503 in the other layout, so the 32 bytes end by 771 or 1535, inside
    // the packet. The summed bytes lie just before each range, so writing the digest doesn't move
    // its own offset.
    if (scheme == 0)
        return (u[8] + u[9] + u[10] + u[11]) % 728 + 12;
    return (u[772] + u[773] + u[774] + u[775]) % 728 + 776;
}

int Handshake::findDigest(const QByteArray& packet, QByteArrayView key)
{
    if (packet.size() != kPacketSize)
        return -1;
    // The layout isn't announced, so each one is tried by recomputing the digest at its offset.
    for (int scheme = 0; scheme < 2; ++scheme) {
        const int offset = digestOffset(packet.constData(), scheme);
        if (packetDigest(packet, offset, key) ==
            QByteArrayView(packet.constData() + offset, kDigestLength))
            return offset;
    }
    return -1;
}

QByteArray Handshake::start()
{
    if (m_role != Role::Client || m_state != State::Start)
        return {};
    static constexpr unsigned char kFlashVersion[4] = {0x80, 0x00, 0x07, 0x02};
    static constexpr unsigned char kNone[4] = {0, 0, 0, 0};
    m_own1 = randomPacket(m_digest ? kFlashVersion : kNone);
    if (m_digest) {
        const int offset = digestOffset(m_own1.constData(), 0);
        m_ownDigest =
            packetDigest(m_own1, offset, QByteArrayView(playerKey()).first(kPlayerKeyShort));
        std::memcpy(m_own1.data() + offset, m_ownDigest.constData(), kDigestLength);
    }
    m_state = State::WaitVersion;
    QByteArray out;
    out.reserve(1 + kPacketSize);
    out.append(char(3));
    out.append(m_own1);
    return out;
}

void Handshake::fail(QString why)
{
    m_state = State::Failed;
    m_error = std::move(why);
}

qsizetype Handshake::feed(QByteArrayView in, QByteArray& out)
{
    qsizetype used = 0;
    // Input may be split anywhere, and one call may pass several states. Once Done is reached the
    // loop stops, so the returned count leaves later bytes to the caller.
    while (used < in.size() && m_state != State::Done && m_state != State::Failed &&
           m_state != State::Start) {
        if (m_state == State::WaitVersion) {
            const auto version = quint8(in[used++]);
            if (version != 3) {
                fail(QStringLiteral("unsupported RTMP version %1").arg(version));
                break;
            }
            m_state = State::WaitPacket1;
            continue;
        }
        const qsizetype take = qMin<qsizetype>(kPacketSize - m_buffer.size(), in.size() - used);
        m_buffer.append(in.data() + used, take);
        used += take;
        // A partial packet stays in m_buffer; the next call asks for just the missing bytes, e.g.
        // 536 after 1000 have come.
        if (m_buffer.size() < kPacketSize)
            break;
        if (m_state == State::WaitPacket1) {
            m_peer1 = m_buffer;
            m_buffer.clear();
            if (m_role == Role::Client) {
                clientGotS1(out);
                m_state = State::WaitPacket2;
            } else {
                serverGotC1(out);
                m_state = State::WaitPacket2;
            }
        } else {
            if (m_role == Role::Client)
                clientGotS2();
            m_buffer.clear();
            m_state = State::Done;
        }
    }
    return used;
}

void Handshake::clientGotS1(QByteArray& out)
{
    QByteArray c2;
    const int offset =
        m_digest ? findDigest(m_peer1, QByteArrayView(serverKey()).first(kServerKeyShort)) : -1;
    if (offset >= 0) {
        m_peerDigest = true;
        m_peerDigest1 = m_peer1.mid(offset, kDigestLength);
        c2 = time::random().bytes(kPacketSize);
        c2.resize(kPacketSize);
        // The key comes from S1's digest, which ties this C2 to that S1. It signs the first 1504
        // random bytes, and the signature fills the last 32.
        const QByteArray key = hmac(playerKey(), m_peerDigest1);
        const QByteArray sig = hmac(key, QByteArrayView(c2).first(kPacketSize - kDigestLength));
        std::memcpy(c2.data() + kPacketSize - kDigestLength, sig.constData(), kDigestLength);
    } else {
        c2 = m_peer1; // plain server: echo S1
    }
    out.append(c2);
}

void Handshake::clientGotS2()
{
    // An exact echo of C1 is the plain answer; otherwise the last 32 bytes are checked against a
    // signature keyed with our own C1 digest.
    if (m_buffer == m_own1) {
        m_peerVerified = true;
        return;
    }
    if (!m_ownDigest.isEmpty()) {
        const QByteArray key = hmac(serverKey(), m_ownDigest);
        const QByteArray sig =
            hmac(key, QByteArrayView(m_buffer).first(kPacketSize - kDigestLength));
        m_peerVerified = sig == QByteArrayView(m_buffer).last(kDigestLength);
    }
    // Servers differ in what they put in S2; an unverified S2 is recorded, not refused.
}

void Handshake::serverGotC1(QByteArray& out)
{
    static constexpr unsigned char kServerVersion[4] = {0x04, 0x05, 0x00, 0x01};
    static constexpr unsigned char kNone[4] = {0, 0, 0, 0};
    // Four zero version bytes mark a plain client, so the digest search is skipped for it.
    const bool versioned = m_peer1[4] || m_peer1[5] || m_peer1[6] || m_peer1[7];
    int clientOffset = -1;
    int scheme = 0;
    if (m_digest && versioned) {
        // Searched here rather than with findDigest() because the reply needs the layout number as
        // well as the offset. With no match scheme ends at 2, but the plain branch returns before
        // using it.
        for (scheme = 0; scheme < 2; ++scheme) {
            const int offset = digestOffset(m_peer1.constData(), scheme);
            if (packetDigest(m_peer1, offset, QByteArrayView(playerKey()).first(kPlayerKeyShort)) ==
                QByteArrayView(m_peer1.constData() + offset, kDigestLength)) {
                clientOffset = offset;
                break;
            }
        }
    }
    out.reserve(out.size() + 1 + 2 * kPacketSize);
    out.append(char(3));
    if (clientOffset < 0) {
        m_own1 = randomPacket(kNone);
        out.append(m_own1);
        out.append(m_peer1); // plain: S2 echoes C1
        return;
    }
    m_peerDigest = true;
    m_peerDigest1 = m_peer1.mid(clientOffset, kDigestLength);
    m_own1 = randomPacket(kServerVersion);
    // S1 puts its digest in the same layout that the client used.
    const int offset = digestOffset(m_own1.constData(), scheme);
    m_ownDigest = packetDigest(m_own1, offset, QByteArrayView(serverKey()).first(kServerKeyShort));
    std::memcpy(m_own1.data() + offset, m_ownDigest.constData(), kDigestLength);
    out.append(m_own1);

    QByteArray s2 = time::random().bytes(kPacketSize);
    s2.resize(kPacketSize);
    const QByteArray key = hmac(serverKey(), m_peerDigest1);
    const QByteArray sig = hmac(key, QByteArrayView(s2).first(kPacketSize - kDigestLength));
    std::memcpy(s2.data() + kPacketSize - kDigestLength, sig.constData(), kDigestLength);
    out.append(s2);
}

} // namespace zb::rtmp
