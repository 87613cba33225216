/*
 * Supplies pictures from a drawn test pattern, a video file or a V4L2 device behind one interface,
 * and lists the cameras that can be opened. A camera list hands out a source by index; the caller
 * then sets a mode and calls grab() for each picture. The FFmpeg source opens its input and
 * decoder together, and each grab() pulls packets until the decoder gives a frame, which is scaled
 * to the size in force. The drawn source computes everything from the frame number, so equal
 * numbers, seeds and modes give equal pictures.
 */
#include "platform/media/Camera.h"

#include "platform/media/Av_p.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <mutex>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QtMath>

namespace zb::media {

using namespace detail;

int CameraList::orientation(int index) const
{
    // The list is fetched once, so the bounds check and the lookup see the same cameras even if
    // devices come or go.
    const std::vector<CameraInfo> list = cameras();
    return index >= 0 && index < int(list.size()) ? list[size_t(index)].orientation : 0;
}

SyntheticCamera::SyntheticCamera(QString name, int seed) : m_name(std::move(name)), m_seed(seed) {}

Status SyntheticCamera::setMode(QSize size, int fps)
{
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxSide ||
        size.height() > kMaxSide)
        return fail(ErrorCode::BadSize,
                    QStringLiteral("camera mode %1x%2").arg(size.width()).arg(size.height()));
    m_size = size;
    // The lower bound of 1 also matters for drawing, where the frame number is divided by the
    // rate.
    m_fps = qBound(1, fps, 60);
    return {};
}

Result<QImage> SyntheticCamera::grab()
{
    // Frame numbers start at 0 and carry on across setMode(), so a new mode does not restart the
    // motion.
    return picture(m_frame++);
}

QRect SyntheticCamera::faceRect(qint64 frame) const
{
    // The face drifts on a slow circle around the middle, about a third of the picture high.
    const double t = double(frame) / m_fps;
    // At 640x480 the face is 192 high and 144 wide. Frame 0 with seed 0 has its centre at (320 +
    // 64, 240), which puts the rectangle's corner at (312, 144).
    const int h = m_size.height() * 4 / 10;
    const int w = h * 3 / 4;
    const double cx = m_size.width() / 2.0 + m_size.width() / 10.0 * std::cos(t * 0.8 + m_seed);
    const double cy = m_size.height() / 2.0 + m_size.height() / 14.0 * std::sin(t * 0.8 + m_seed);
    return QRect(int(cx - w / 2.0), int(cy - h / 2.0), w, h);
}

QImage SyntheticCamera::picture(qint64 frame) const
{
    QImage image(m_size, QImage::Format_RGB32);
    QPainter p(&image);
    const int bars = 8;
    const double barW = double(m_size.width()) / bars;
    // Colour bars that scroll sideways, one bar every two seconds.
    const double shift = double(frame) * barW / (2.0 * m_fps);
    // Starting at -1 fills the gap that opens at the left edge as the bars move right by up to one
    // bar width.
    for (int i = -1; i <= bars; ++i) {
        // The remainder of a negative number is negative in C++, so 360 is added and the remainder
        // taken again: i = -1 with seed 0 gives -45, then 315.
        const int hue = ((i + m_seed) * 45 % 360 + 360) % 360;
        const double x = std::fmod(shift, barW) + i * barW;
        // The extra pixel of width overlaps the next bar, so fractional bar positions leave no
        // seam.
        p.fillRect(QRectF(x, 0, barW + 1, m_size.height()), QColor::fromHsv(hue, 110, 200));
    }
    // A moving square, so every frame differs also away from the face.
    const int sq = qMax(4, m_size.height() / 12);
    // At 640x480 the square is 40 wide, moves 7 pixels a frame and wraps at 600, so it stays
    // inside the picture. The qMax keeps the divisor above zero in very narrow modes.
    const int sx = int(frame * 7 % qMax(1, m_size.width() - sq));
    p.fillRect(QRect(sx, m_size.height() - 2 * sq, sq, sq), Qt::black);

    const QRect face = faceRect(frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 30));
    // The hair goes down before the face, which then covers all but its rim.
    p.drawEllipse(face.adjusted(-face.width() / 10, -face.height() / 8, face.width() / 10,
                                -face.height() / 2));
    p.setBrush(QColor(224, 172, 138));
    p.drawEllipse(face);
    const int ew = face.width() / 5, eh = face.height() / 9;
    const int ey = face.top() + face.height() * 3 / 8;
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(QRect(face.left() + face.width() / 4 - ew / 2, ey, ew, eh));
    p.drawEllipse(QRect(face.left() + face.width() * 3 / 4 - ew / 2, ey, ew, eh));
    p.setBrush(QColor(40, 30, 20));
    p.drawEllipse(QRect(face.left() + face.width() / 4 - ew / 4, ey + eh / 4, ew / 2, eh / 2));
    p.drawEllipse(QRect(face.left() + face.width() * 3 / 4 - ew / 4, ey + eh / 4, ew / 2, eh / 2));
    p.setBrush(QColor(190, 130, 110));
    p.drawEllipse(QRect(face.center().x() - ew / 4, face.top() + face.height() / 2, ew / 2, eh));
    QPen mouth(QColor(150, 50, 50));
    mouth.setWidth(qMax(2, face.width() / 30));
    p.setPen(mouth);
    p.setBrush(Qt::NoBrush);
    // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock. From 200
    // over 140 degrees the arc passes the bottom at 270, which draws a smile.
    p.drawArc(QRect(face.left() + face.width() / 3, face.top() + face.height() * 5 / 8,
                    face.width() / 3, face.height() / 6),
              200 * 16, 140 * 16);
    p.end();
    return image;
}

// Holds the FFmpeg state of one open input. The format context is a raw pointer, so close() has to
// run before the struct goes; the other members free themselves.
struct FfmpegCamera::Impl {
    AVFormatContext* format = nullptr;
    CodecPtr ctx;
    PacketPtr packet{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};
    Scaler scaler;
    int stream = -1;
    ~Impl() { close(); }
    // Can be called on an input that was never opened or is closed already: avformat_close_input
    // accepts a null context and sets the pointer to null afterwards.
    void close()
    {
        ctx.reset();
        avformat_close_input(&format);
        stream = -1;
    }
};

FfmpegCamera::FfmpegCamera() : d(std::make_unique<Impl>()) {}
FfmpegCamera::~FfmpegCamera() = default;

Result<std::unique_ptr<FfmpegCamera>> FfmpegCamera::openFile(const QString& path)
{
    std::unique_ptr<FfmpegCamera> c(new FfmpegCamera);
    c->m_name = QFileInfo(path).fileName();
    c->m_url = path;
    // m_size is still invalid here, which tells openInput() to adopt the file's own picture size.
    if (auto s = c->openInput(); !s)
        return s.error();
    return c;
}

Result<std::unique_ptr<FfmpegCamera>> FfmpegCamera::openDevice(const QString& device, QSize size,
                                                               int fps)
{
    std::unique_ptr<FfmpegCamera> c(new FfmpegCamera);
    c->m_name = device;
    c->m_url = device;
    c->m_device = true;
    c->m_size = size;
    c->m_fps = fps;
    if (auto s = c->openInput(); !s)
        return s.error();
    return c;
}

// Opens m_url from scratch, dropping whatever was open, so it serves both the first opening and a
// change of device mode. The device options come from m_size and m_fps, which must be set
// beforehand.
Status FfmpegCamera::openInput()
{
    initFfmpeg();
    d->close();
    const AVInputFormat* input = nullptr;
    AVDictionary* options = nullptr;
    if (m_device) {
        static std::once_flag devices;
        // Device inputs can be looked up only after registration, and once per process is enough.
        std::call_once(devices, [] { avdevice_register_all(); });
        input = av_find_input_format("video4linux2");
        if (!input)
            return fail(ErrorCode::Unsupported, QStringLiteral("this FFmpeg has no V4L2 input"));
        av_dict_set(
            &options, "video_size",
            QStringLiteral("%1x%2").arg(m_size.width()).arg(m_size.height()).toUtf8().constData(),
            0);
        av_dict_set(&options, "framerate", QByteArray::number(m_fps).constData(), 0);
    }
    const int r = avformat_open_input(&d->format, m_url.toUtf8().constData(), input, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not
    // the opening worked.
    av_dict_free(&options);
    if (r < 0)
        return avFail(ErrorCode::Device, QStringLiteral("cannot open %1").arg(m_url), r);
    if (int s = avformat_find_stream_info(d->format, nullptr); s < 0)
        return avFail(ErrorCode::Device, QStringLiteral("cannot read %1").arg(m_url), s);
    const AVCodec* codec = nullptr;
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (d->stream < 0 || !codec)
        return fail(ErrorCode::Device, QStringLiteral("no video in %1").arg(m_url));
    const AVCodecParameters* par = d->format->streams[d->stream]->codecpar;
    // The size is refused from the stream's parameters, before a decoder is set up for it.
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide)
        return fail(ErrorCode::BadSize,
                    QStringLiteral("%1 is %2x%3").arg(m_url).arg(par->width).arg(par->height));
    d->ctx.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(d->ctx.get(), par);
    d->ctx->thread_count = 1;
    // This limits the product of the sides only: 8192x1024 stays under 4096 * 4096. The sides of
    // each decoded frame are checked again in Scaler::toImage().
    d->ctx->max_pixels = qint64(kMaxSide) * kMaxSide;
    if (int o = avcodec_open2(d->ctx.get(), codec, nullptr); o < 0)
        return avFail(ErrorCode::Codec, QStringLiteral("cannot decode %1").arg(m_url), o);
    // A size already asked for is kept, and the pictures are scaled to it.
    if (!m_size.isValid())
        m_size = QSize(par->width, par->height);
    const AVRational rate = d->format->streams[d->stream]->avg_frame_rate;
    // A file plays at its own average rate, rounded: 30000/1001 becomes 30. A device keeps the
    // rate it was asked for.
    if (!m_device && rate.num > 0 && rate.den > 0)
        m_fps = qBound(1, int(std::lround(av_q2d(rate))), 60);
    return {};
}

Status FfmpegCamera::setMode(QSize size, int fps)
{
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxSide ||
        size.height() > kMaxSide)
        return fail(ErrorCode::BadSize,
                    QStringLiteral("camera mode %1x%2").arg(size.width()).arg(size.height()));
    // Compared before the members change, since afterwards nothing would differ. A file only
    // records the new values: its next picture is scaled to the new size without reopening.
    const bool reopen = m_device && (size != m_size || fps != m_fps);
    m_size = size;
    m_fps = qBound(1, fps, 60);
    return reopen ? openInput() : Status{};
}

// Asks the decoder for a frame first and feeds it a packet only when it wants more input, so
// frames it still holds are returned before anything new is read.
Result<QImage> FfmpegCamera::grab()
{
    if (!d->format || !d->ctx)
        return fail(ErrorCode::Device, QStringLiteral("%1 is not open").arg(m_url));
    bool rewound = false;
    // Bounded: a file with no decodable picture must not spin.
    for (int reads = 0; reads < 1000; ++reads) {
        const int r = avcodec_receive_frame(d->ctx.get(), d->frame.get());
        if (r == 0) {
            QImage image = d->scaler.toImage(d->frame.get(), m_size);
            av_frame_unref(d->frame.get());
            if (image.isNull())
                return fail(ErrorCode::BadSize,
                            QStringLiteral("cannot convert a picture of %1").arg(m_url));
            return image;
        }
        if (r == AVERROR_EOF) {
            // Only one rewind is allowed per call: reaching the end twice without a frame means
            // the file has no picture to give. A device has nothing to rewind to.
            if (m_device || rewound)
                return fail(ErrorCode::Device, QStringLiteral("%1 ended").arg(m_url));
            // A file camera loops.
            av_seek_frame(d->format, d->stream, 0, AVSEEK_FLAG_BACKWARD);
            // After the end of the stream the decoder accepts no more packets until it is flushed.
            avcodec_flush_buffers(d->ctx.get());
            rewound = true;
            continue;
        }
        if (r != AVERROR(EAGAIN))
            return avFail(ErrorCode::Codec, QStringLiteral("decoding %1").arg(m_url), r);
        const int read = av_read_frame(d->format, d->packet.get());
        if (read == AVERROR_EOF) {
            // A null packet starts draining, so frames the decoder held back come out before it
            // reports its end.
            avcodec_send_packet(d->ctx.get(), nullptr);
            continue;
        }
        if (read < 0)
            return avFail(ErrorCode::Device, QStringLiteral("reading %1").arg(m_url), read);
        // Packets of other streams, such as sound, are dropped, but they still count towards the
        // 1000 rounds.
        if (d->packet->stream_index == d->stream)
            avcodec_send_packet(d->ctx.get(), d->packet.get());
        av_packet_unref(d->packet.get());
    }
    return fail(ErrorCode::Codec, QStringLiteral("no picture in %1").arg(m_url));
}

DesktopCameras::DesktopCameras(QString devDir) : m_devDir(std::move(devDir)) {}

std::vector<CameraInfo> DesktopCameras::cameras() const
{
    std::vector<CameraInfo> list;
    // Device nodes are neither regular files nor directories, and QDir lists them only with the
    // System flag. The order is by name, so video10 comes before video2 and an index is not the
    // device number.
    const QStringList names = QDir(m_devDir).entryList({QStringLiteral("video*")},
                                                       QDir::System | QDir::Files, QDir::Name);
    for (const QString& n : names)
        list.push_back({QDir(m_devDir).filePath(n), QStringLiteral("front"), 0});
    return list;
}

Result<std::unique_ptr<CameraSource>> DesktopCameras::open(int index) const
{
    // The directory is read again here, so the index refers to the devices present now, not to an
    // earlier listing.
    const std::vector<CameraInfo> list = cameras();
    if (index < 0 || index >= int(list.size()))
        return fail(ErrorCode::Device, QStringLiteral("no camera %1").arg(index));
    auto c = FfmpegCamera::openDevice(list[size_t(index)].id);
    if (!c)
        return c.error();
    return std::unique_ptr<CameraSource>(std::move(c).value());
}

SyntheticCameras::SyntheticCameras(std::vector<CameraInfo> cameras) : m_cameras(std::move(cameras))
{
}

Result<std::unique_ptr<CameraSource>> SyntheticCameras::open(int index) const
{
    if (index < 0 || index >= int(m_cameras.size()))
        return fail(ErrorCode::Device, QStringLiteral("no camera %1").arg(index));
    // The index doubles as the seed, which gives each camera other bar colours and another face
    // position.
    return std::unique_ptr<CameraSource>(
        std::make_unique<SyntheticCamera>(m_cameras[size_t(index)].id, index));
}

} // namespace zb::media
