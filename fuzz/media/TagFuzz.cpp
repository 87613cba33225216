// Feeds a sequence of FLV tag bodies to the video and audio decoders. Input: records of
// kind (1 byte: even video, odd audio), length (2 bytes, big-endian), body.
#include "platform/media/Decode.h"

#include <cstdio>
#include <cstdlib>

using namespace zb::media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both decoders live for the whole input, so what one tag leaves behind affects the next; a
    // new input starts afresh.
    VideoDecoder video;
    AudioDecoder audio;
    size_t at = 0;
    // A record needs its full three-byte header, and at most 64 records are read.
    for (int tags = 0; at + 3 <= size && tags < 64; ++tags) {
        const bool isVideo = (data[at] & 1) == 0;
        // High byte first: 0x01 0x2C gives 300.
        const size_t len = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        // A length beyond the end is cut to what remains. The loop condition keeps `at` within
        // `size`, so the subtraction cannot wrap.
        const size_t take = len < size - at ? len : size - at;
        const QByteArrayView body(reinterpret_cast<const char*>(data + at), qsizetype(take));
        at += take;
        if (isVideo) {
            auto r = video.decode(body);
            // Success may come without a picture, which is accepted; a failure must carry a
            // message.
            if (r && *r) {
                const QImage& p = **r;
                if (p.isNull() || p.width() > 4096 || p.height() > 4096) {
                    std::fprintf(stderr, "decoder gave a picture of %dx%d\n", p.width(),
                                 p.height());
                    std::abort();
                }
            } else if (!r && r.error().message.isEmpty()) {
                std::fprintf(stderr, "an error without a message\n");
                std::abort();
            }
        } else {
            auto r = audio.decode(body);
            // Samples take two bytes, so stereo data must be a multiple of four.
            if (r && *r &&
                ((*r)->sampleRate < 4000 || (*r)->channels < 1 || (*r)->channels > 2 ||
                 (*r)->pcm.size() % (2 * (*r)->channels) != 0)) {
                std::fprintf(stderr, "bad sound block\n");
                std::abort();
            }
        }
    }
    return 0;
}
