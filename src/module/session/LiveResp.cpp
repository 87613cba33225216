/*
 * Answers the stream server's calls and turns its bandwidth measurements into a running average.
 * checkBandwidth sends a request, and the result comes back through the onBWDone handler, which
 * either starts the retry timer or limits the sample, averages it and hands the figure on. The
 * timer leads back to checkBandwidth.
 */
#include "module/session/LiveResp.h"

#include "module/session/CallArgs.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "platform/rtmp/Connection.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cstdlib>

namespace lumo {

using zb::amf::Value;

LiveResp::LiveResp(zb::rtmp::Connection* nc) : m_nc(nc)
{
    // The stored figure counts as one earlier sample, so the first measurement is limited around
    // it and not by MIN_SPEED and MAX_SPEED.
    if (const int stored = My::bandwidth(); stored != 0) {
        m_totalBW = stored;
        m_counterBW = 1;
    }
    m_retry.setSingleShot(true);
    connect(&m_retry, &zb::time::Timer::timeout, this, &LiveResp::checkBandwidth);

    m_client.add(QStringLiteral("onBWCheck"),
                 [](const zb::rtmp::Args&) { return Value::integer(1); });
    m_client.add(QStringLiteral("onBWDone"), [this](const zb::rtmp::Args& args) {
        onBWDone(args);
        return Value::undefined();
    });
    // A moderator ended that broadcast: the main connection's client object handles it.
    m_client.add(QStringLiteral("onUnpublishBroadcast"), [](const zb::rtmp::Args& args) {
        if (!FMSRequest::started())
            return Value::undefined();
        if (const auto* method =
                FMSRequest::nsClient().client()->find(QStringLiteral("onUnpublishBroadcast")))
            (*method)(args);
        return Value::undefined();
    });
    for (const char* name : {"close", "onInit", "onPublish", "onUnpublish"})
        m_client.add(QString::fromLatin1(name),
                     [](const zb::rtmp::Args&) { return Value::undefined(); });
}

void LiveResp::checkBandwidth()
{
    if (!m_nc || !m_nc->isConnected())
        return;
    const qint64 now = zb::time::now();
    if (m_startTimeCheckBW && now - *m_startTimeCheckBW <= PROBE_HOLD_MS)
        return;
    m_startTimeCheckBW = now;
    ++m_starts;
    m_nc->call(CHECK_BANDWIDTH, {});
}

void LiveResp::onBWDone(const zb::rtmp::Args& args)
{
    // Cleared before the answer is judged; otherwise the 30 s hold would swallow the retry that
    // comes after 20 s.
    m_startTimeCheckBW.reset();
    const CallArgs a(args);
    const int rate = a.integer(0).value_or(0);
    const int latency = a.integer(3).value_or(0);
    // Missing arguments were read as 0, so they fail this test too.
    if (rate == 0 || latency < MIN_LATENCY_MS || latency > MAX_LATENCY_MS) {
        m_retry.start(RETRY_MS);
        return;
    }

    int sample;
    if (m_counterBW > 0) {
        const int avg = m_totalBW / m_counterBW;
        // The permitted spread narrows as samples gather: with an average of 2000, one sample
        // allows up to 5200, while four or more allow about 1200 to 2800.
        const int f = std::max(5 - m_counterBW, 1);
        const int upper = int(avg + avg * 0.4 * f);
        const int lower = int(avg - avg * 0.4 * f);
        // std::clamp needs its low bound not above the high one; std::min keeps that true even for
        // a negative average.
        sample = std::clamp(rate, std::min(lower, upper), upper);
    } else {
        sample = std::clamp(rate, MIN_SPEED, MAX_SPEED);
    }
    m_totalBW += sample;
    ++m_counterBW;
    const int figure = m_totalBW / m_counterBW;

    const int current = My::bandwidth();
    // The server hears only of changes above a tenth: from 2000, a figure of 2150 stays local and
    // 2250 is sent.
    if (current == 0 || std::abs(double(figure) - current) > 0.1 * current)
        FMSRequest::call(MY_BANDWIDTH, {}, {Value::integer(figure)});
    My::setBandwidth(figure);
    if (m_counterBW % 4 == 0)
        My::saveBandwidth();
    // Halving both keeps the mean but gives later samples more weight: 6 samples totalling 12000
    // become 3 totalling 6000.
    if (m_counterBW > 5) {
        m_counterBW /= 2;
        m_totalBW /= 2;
    }
    emit bandwidthMeasured(figure);
}

} // namespace lumo
