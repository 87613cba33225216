/*
 * Converts between FLV tag bodies and the codec data inside them. On the way in, a tag parser
 * validates the leading bytes and returns a payload offset; the payload then goes to the
 * configuration parsers or, for H.264 frames, to checkNalus with the length size the AVC record
 * gave. On the way out, an Annex B stream is split into units, which are given length prefixes or
 * gathered into a configuration record, and a pack function puts the tag header in front. The
 * functions share no state, and malformed input to the parsers comes back as an error.
 */
#include "platform/media/Flv.h"

namespace zb::media {

namespace {

// Goes through quint8 because plain char may be signed: a byte such as 0xB2 would otherwise turn
// negative and spoil the shifts and comparisons. The index is not checked here, so callers test
// the size first.
quint8 u8(QByteArrayView b, qsizetype at)
{
    return quint8(b[at]);
}

// Big-endian, and needs two readable bytes: 01 02 gives 258.
quint32 u16(QByteArrayView b, qsizetype at)
{
    return quint32(u8(b, at)) << 8 | u8(b, at + 1);
}

} // namespace

QString errorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::Truncated:
        return QStringLiteral("truncated");
    case ErrorCode::BadHeader:
        return QStringLiteral("bad header");
    case ErrorCode::Unsupported:
        return QStringLiteral("unsupported");
    case ErrorCode::BadSize:
        return QStringLiteral("bad size");
    case ErrorCode::BadRate:
        return QStringLiteral("bad rate");
    case ErrorCode::NoConfig:
        return QStringLiteral("no codec configuration");
    case ErrorCode::CodecChanged:
        return QStringLiteral("codec changed");
    case ErrorCode::Codec:
        return QStringLiteral("codec error");
    case ErrorCode::Device:
        return QStringLiteral("device error");
    }
    // Reached only by a value outside the enum. With no default label, compilers that check enum
    // switches can point out a newly added code that has no name.
    return QStringLiteral("unknown");
}

QString videoCodecName(VideoCodec codec)
{
    return codec == VideoCodec::H264 ? QStringLiteral("H.264") : QStringLiteral("FLV1");
}

QString audioCodecName(AudioCodec codec)
{
    switch (codec) {
    case AudioCodec::Mp3:
    case AudioCodec::Mp3At8k:
        return QStringLiteral("MP3");
    case AudioCodec::Nellymoser16k:
    case AudioCodec::Nellymoser8k:
    case AudioCodec::Nellymoser:
        return QStringLiteral("Nellymoser");
    case AudioCodec::Aac:
        return QStringLiteral("AAC");
    case AudioCodec::Speex:
        return QStringLiteral("Speex");
    }
    return QStringLiteral("unknown");
}

Result<VideoTagHeader> parseVideoTag(QByteArrayView body)
{
    if (body.isEmpty())
        return fail(ErrorCode::Truncated, QStringLiteral("empty video tag"));
    VideoTagHeader h;
    // The frame type is the high four bits and the codec id the low four: 0x17 is a keyframe (1)
    // of H.264 (7).
    h.frameType = u8(body, 0) >> 4;
    const quint8 codec = u8(body, 0) & 0x0F;
    if (h.frameType < 1 || h.frameType > 5)
        return fail(ErrorCode::BadHeader, QStringLiteral("video frame type %1").arg(h.frameType));
    if (codec == quint8(VideoCodec::Flv1)) {
        h.codec = VideoCodec::Flv1;
        h.payloadOffset = 1;
        return h;
    }
    if (codec != quint8(VideoCodec::H264)) {
        // Id 2 has already returned, so this separates the other ids from 1 to 6, reported as
        // unsupported, from ids treated as a broken header.
        if (codec >= 1 && codec <= 6)
            return fail(ErrorCode::Unsupported, QStringLiteral("video codec id %1").arg(codec));
        return fail(ErrorCode::BadHeader, QStringLiteral("video codec id %1").arg(codec));
    }
    h.codec = VideoCodec::H264;
    // An info frame returns before the five-byte check, so it may be a single byte long. avcPacket
    // and compositionTime then keep their defaults, and callers must test info() before relying on
    // them.
    if (h.info()) {
        h.payloadOffset = 1;
        return h;
    }
    // One byte for frame type and codec, one for the packet type and three for the composition
    // time.
    if (body.size() < 5)
        return fail(ErrorCode::Truncated,
                    QStringLiteral("H.264 tag header of %1 bytes").arg(body.size()));
    if (u8(body, 1) > 2)
        return fail(ErrorCode::BadHeader, QStringLiteral("AVC packet type %1").arg(u8(body, 1)));
    h.avcPacket = AvcPacket(u8(body, 1));
    // Signed 24-bit, big-endian.
    qint32 cts = qint32(quint32(u8(body, 2)) << 16 | quint32(u8(body, 3)) << 8 | u8(body, 4));
    // Extends the sign from 24 to 32 bits: FF FF D8 reads as 16777176, and taking off 16777216
    // leaves -40.
    if (cts & 0x800000)
        cts -= 0x1000000;
    h.compositionTime = cts;
    h.payloadOffset = 5;
    return h;
}

Result<AudioTagHeader> parseAudioTag(QByteArrayView body)
{
    if (body.isEmpty())
        return fail(ErrorCode::Truncated, QStringLiteral("empty audio tag"));
    static constexpr int kRates[] = {5512, 11025, 22050, 44100};
    const quint8 format = u8(body, 0) >> 4;
    // Bits 2 and 3 choose the rate and bit 0 means stereo. 0xB2 gives format 11, rate index 0 and
    // mono; the 5512 Hz from that index is then replaced in the Speex case.
    const int rate = kRates[(u8(body, 0) >> 2) & 3];
    const bool stereo = u8(body, 0) & 1;
    AudioTagHeader h;
    h.payloadOffset = 1;
    h.channels = stereo ? 2 : 1;
    h.sampleRate = rate;
    switch (format) {
    case quint8(AudioCodec::Speex):
        // The rate bits mean nothing for Speex: FLV carries it only as 16 kHz mono.
        if (stereo)
            return fail(ErrorCode::BadRate, QStringLiteral("stereo Speex"));
        h.codec = AudioCodec::Speex;
        h.sampleRate = 16000;
        return h;
    case quint8(AudioCodec::Nellymoser16k):
    case quint8(AudioCodec::Nellymoser8k):
    case quint8(AudioCodec::Nellymoser):
        if (stereo)
            return fail(ErrorCode::BadRate, QStringLiteral("stereo Nellymoser"));
        h.codec = AudioCodec(format);
        // Two of the three Nellymoser ids fix the rate themselves; the third keeps the one from
        // the rate bits.
        if (format == quint8(AudioCodec::Nellymoser16k))
            h.sampleRate = 16000;
        else if (format == quint8(AudioCodec::Nellymoser8k))
            h.sampleRate = 8000;
        return h;
    case quint8(AudioCodec::Mp3):
        if (rate == 5512)
            return fail(ErrorCode::BadRate, QStringLiteral("MP3 at 5512 Hz"));
        h.codec = AudioCodec::Mp3;
        return h;
    case quint8(AudioCodec::Mp3At8k):
        h.codec = AudioCodec::Mp3At8k;
        h.sampleRate = 8000;
        return h;
    // AAC has a second header byte, 0 for a configuration and 1 for audio data, so its payload
    // starts at 2. The rate and channels returned here are only what the tag's first byte says;
    // parseAacConfig reads those of the stream.
    case quint8(AudioCodec::Aac):
        if (body.size() < 2)
            return fail(ErrorCode::Truncated, QStringLiteral("AAC tag without packet type"));
        if (u8(body, 1) > 1)
            return fail(ErrorCode::BadHeader,
                        QStringLiteral("AAC packet type %1").arg(u8(body, 1)));
        h.codec = AudioCodec::Aac;
        h.aacConfig = u8(body, 1) == 0;
        h.payloadOffset = 2;
        return h;
    case 9:
        return fail(ErrorCode::BadHeader, QStringLiteral("reserved sound format 9"));
    default:
        return fail(ErrorCode::Unsupported, QStringLiteral("sound format %1").arg(format));
    }
}

Result<AvcConfig> parseAvcConfig(QByteArrayView r)
{
    if (r.size() < 7)
        return fail(ErrorCode::Truncated,
                    QStringLiteral("AVC configuration of %1 bytes").arg(r.size()));
    if (u8(r, 0) != 1)
        return fail(ErrorCode::BadHeader,
                    QStringLiteral("AVC configuration version %1").arg(u8(r, 0)));
    AvcConfig c;
    c.profile = u8(r, 1);
    c.compatibility = u8(r, 2);
    c.level = u8(r, 3);
    // Stored as the size minus one, so the two low bits give 1 to 4; 3 is refused. The result is
    // what checkNalus expects as its lengthSize.
    c.lengthSize = (u8(r, 4) & 3) + 1;
    if (c.lengthSize == 3)
        return fail(ErrorCode::BadHeader, QStringLiteral("NAL length size 3"));
    const int spsCount = u8(r, 5) & 0x1F;
    qsizetype at = 6;
    // Both calls advance the same cursor, so the sequence sets must be read before the picture set
    // count that follows them. The cursor never passes the end, which keeps the remaining size
    // from going negative. Refusing a zero length also guarantees that the type byte read next
    // exists.
    auto readSets = [&](int count, std::vector<QByteArray>& out, quint8 wantType) -> Status {
        for (int i = 0; i < count; ++i) {
            if (r.size() - at < 2)
                return fail(ErrorCode::Truncated, QStringLiteral("parameter set length cut off"));
            const qsizetype len = u16(r, at);
            at += 2;
            if (len == 0 || r.size() - at < len)
                return fail(ErrorCode::Truncated,
                            QStringLiteral("parameter set of %1 bytes cut off").arg(len));
            // The NAL type is the low five bits of a unit's first byte: 0x67 is type 7 and 0x68 is
            // type 8.
            if ((u8(r, at) & 0x1F) != wantType)
                return fail(
                    ErrorCode::BadHeader,
                    QStringLiteral("NAL type %1 among the parameter sets").arg(u8(r, at) & 0x1F));
            out.emplace_back(r.sliced(at, len).toByteArray());
            at += len;
        }
        return {};
    };
    if (auto s = readSets(spsCount, c.sps, 7); !s)
        return s.error();
    // A count of zero passes through readSets without an error, so the empty list has to be caught
    // here.
    if (c.sps.empty())
        return fail(ErrorCode::BadHeader,
                    QStringLiteral("AVC configuration without a sequence parameter set"));
    if (r.size() - at < 1)
        return fail(ErrorCode::Truncated, QStringLiteral("picture parameter set count cut off"));
    // This count uses the whole byte, unlike the five-bit one above. Bytes after the last picture
    // set are left unread.
    const int ppsCount = u8(r, at++);
    if (auto s = readSets(ppsCount, c.pps, 8); !s)
        return s.error();
    if (c.pps.empty())
        return fail(ErrorCode::BadHeader,
                    QStringLiteral("AVC configuration without a picture parameter set"));
    return c;
}

QByteArray avcConfigRecord(const std::vector<QByteArray>& sps, const std::vector<QByteArray>& pps)
{
    // The limits come from the count fields, five bits for sequence sets and eight for picture
    // sets. The first sequence set needs four bytes because three of them are copied into the
    // record. An empty result is the only sign of failure.
    if (sps.empty() || pps.empty() || sps.front().size() < 4 || sps.size() > 31 || pps.size() > 255)
        return {};
    QByteArray r;
    r.append(char(1));
    // Byte 0 of the set is its NAL header; the next three are profile, compatibility and level.
    r.append(sps.front()[1]);
    r.append(sps.front()[2]);
    r.append(sps.front()[3]);
    r.append(char(0xFF)); // 4-byte NAL lengths
    // The three high bits are set and the count fills the other five: one set gives 0xE1, which
    // parseAvcConfig masks back to 1.
    r.append(char(0xE0 | sps.size()));
    auto put = [&r](const QByteArray& set) {
        r.append(char(set.size() >> 8));
        r.append(char(set.size() & 0xFF));
        r.append(set);
    };
    for (const QByteArray& s : sps)
        put(s);
    r.append(char(pps.size()));
    for (const QByteArray& p : pps)
        put(p);
    return r;
}

// Bytes before the first start code are dropped, and a stream without one gives an empty list. For
// 00 00 00 01 67 42 00 00 00 01 68 the code is found at 1, so the first unit starts at 4. The next
// code is found at 7, the zero at 6 is trimmed, and the units are 67 42 and 68.
std::vector<QByteArray> splitAnnexB(QByteArrayView s)
{
    std::vector<QByteArray> units;
    qsizetype start = -1;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i + 2 < n) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            if (start >= 0) {
                qsizetype end = i;
                // A four-byte start code's leading zero belongs to the code, not the unit.
                while (end > start && s[end - 1] == 0)
                    --end;
                if (end > start)
                    units.emplace_back(s.sliced(start, end - start).toByteArray());
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // The last unit has no start code after it to close it, so it runs to the end of the stream.
    if (start >= 0 && start < n)
        units.emplace_back(s.sliced(start).toByteArray());
    return units;
}

// The prefix is four bytes, big-endian, matching the length size avcConfigRecord declares. A unit
// of 300 bytes gets 00 00 01 2C.
QByteArray lengthPrefixed(const std::vector<QByteArray>& nalus)
{
    QByteArray out;
    for (const QByteArray& u : nalus) {
        const quint32 len = quint32(u.size());
        out.append(char(len >> 24));
        out.append(char(len >> 16));
        out.append(char(len >> 8));
        out.append(char(len));
        out.append(u);
    }
    return out;
}

// Walks from prefix to prefix and succeeds only if the last unit ends exactly at the end of the
// data. lengthSize must be 1 to 4, as parseAvcConfig returns it, for the length to fit 32 bits.
Status checkNalus(QByteArrayView d, int lengthSize)
{
    qsizetype at = 0;
    if (d.isEmpty())
        return fail(ErrorCode::Truncated, QStringLiteral("H.264 frame without NAL units"));
    while (at < d.size()) {
        if (d.size() - at < lengthSize)
            return fail(ErrorCode::Truncated,
                        QStringLiteral("NAL length cut off at byte %1").arg(at));
        quint32 len = 0;
        for (int i = 0; i < lengthSize; ++i)
            len = len << 8 | u8(d, at + i);
        at += lengthSize;
        // Compared as unsigned 64-bit, so a huge length cannot turn negative and pass. Zero is
        // refused too.
        if (len == 0 || quint64(len) > quint64(d.size() - at))
            return fail(
                ErrorCode::Truncated,
                QStringLiteral("NAL unit of %1 bytes with %2 left").arg(len).arg(d.size() - at));
        at += len;
    }
    return {};
}

Result<AacConfig> parseAacConfig(QByteArrayView c)
{
    if (c.size() < 2)
        return fail(ErrorCode::Truncated,
                    QStringLiteral("AAC configuration of %1 bytes").arg(c.size()));
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
    // Bits: object type (5, 31 escapes to 6 more), rate index (4, 15 = 24-bit rate), channels (4).
    quint64 bits = 0;
    // The longest form read here takes 5+6+4+24+4 = 43 bits, which fits in seven bytes. Shorter
    // input is padded with zeros, and the size check further down finds out whether padding was
    // read.
    const int have = int(qMin<qsizetype>(c.size(), 7));
    for (int i = 0; i < 7; ++i)
        bits = bits << 8 | (i < have ? u8(c, i) : 0);
    // Counts the unread bits down from 56. For 12 10, take(5) gives object type 2, take(4) index 4
    // (44100 Hz) and take(4) two channels, leaving pos at 43.
    int pos = 56;
    auto take = [&](int n) {
        pos -= n;
        return int((bits >> pos) & ((1u << n) - 1));
    };
    AacConfig a;
    a.objectType = take(5);
    if (a.objectType == 31)
        a.objectType = 32 + take(6);
    if (a.objectType == 0)
        return fail(ErrorCode::BadHeader, QStringLiteral("AAC object type 0"));
    const int index = take(4);
    if (index == 15) {
        a.sampleRate = take(24);
    } else if (index < 13) {
        a.sampleRate = kRates[index];
    } else {
        return fail(ErrorCode::BadRate, QStringLiteral("AAC rate index %1").arg(index));
    }
    a.channels = take(4);
    // Rounds the bits used up to bytes: 13 bits need 2, while an explicit rate needs 37 bits and
    // so 5. It comes before the range checks so that padding is reported as truncation and not as
    // a bad rate.
    if ((56 - pos + 7) / 8 > c.size())
        return fail(ErrorCode::Truncated, QStringLiteral("AAC configuration cut off"));
    // Only an explicit 24-bit rate can fail this, as the table lies within the range.
    if (a.sampleRate < 7350 || a.sampleRate > 96000)
        return fail(ErrorCode::BadRate, QStringLiteral("AAC at %1 Hz").arg(a.sampleRate));
    if (a.channels == 0 || a.channels > 7)
        return fail(ErrorCode::BadRate,
                    QStringLiteral("AAC channel configuration %1").arg(a.channels));
    return a;
}

QByteArray packAvcSequenceHeader(QByteArrayView record)
{
    // The length is given because the literal holds zero bytes; without it the array would end at
    // the first one. The bytes are keyframe and H.264, packet type 0 and a composition time of 0.
    QByteArray b("\x17\x00\x00\x00\x00", 5);
    b.append(record);
    return b;
}

QByteArray packAvcFrame(bool keyframe, qint32 cts, QByteArrayView units)
{
    QByteArray b;
    b.reserve(5 + units.size());
    b.append(char(keyframe ? 0x17 : 0x27));
    b.append(char(1));
    // Masking the two's complement value keeps a negative offset intact: -40 is written as FF FF
    // D8, which parseVideoTag turns back into -40.
    b.append(char((cts >> 16) & 0xFF));
    b.append(char((cts >> 8) & 0xFF));
    b.append(char(cts & 0xFF));
    b.append(units);
    return b;
}

QByteArray packFlv1Frame(bool keyframe, QByteArrayView picture)
{
    QByteArray b;
    b.reserve(1 + picture.size());
    // Same nibble layout as H.264 but with codec id 2, and the picture follows at once, as
    // parseVideoTag's offset of 1 expects.
    b.append(char(keyframe ? 0x12 : 0x22));
    b.append(picture);
    return b;
}

QByteArray packSpeex(QByteArrayView frame)
{
    // Format 11, 16-bit, mono; the rate bits are ignored for Speex.
    QByteArray b;
    b.reserve(1 + frame.size());
    b.append(char(0xB2));
    b.append(frame);
    return b;
}

} // namespace zb::media
