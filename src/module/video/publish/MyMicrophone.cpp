/*
 * Makes, mutes and drops the own microphone, kept in one shared State. Holders of a copied shared
 * pointer keep their microphone alive after it is dropped or replaced here.
 */
#include "module/video/publish/MyMicrophone.h"

#include "module/core/ModuleState.h"
#include "module/utils/Hooks.h"
#include "platform/media/EchoCanceller.h"
#include "platform/media/Microphone.h"

namespace lumo {

namespace {

struct State {
    MyMicrophone::Source source;
    std::shared_ptr<zb::media::Microphone> microphone;
    bool muted = false;
};

State& st()
{
    static State s;
    return s;
}

} // namespace

const MicrophoneSettings& MyMicrophone::settings()
{
    static const MicrophoneSettings s;
    return s;
}

void MyMicrophone::setSource(Source source)
{
    st().source = std::move(source);
}

const std::shared_ptr<zb::media::Microphone>& MyMicrophone::microphone()
{
    return st().microphone;
}

void MyMicrophone::genMicrophone()
{
    State& s = st();
    const MicrophoneSettings& m = settings();
    // The setting is in whole kHz, and 44 stands for the usual 44100 Hz; 16 gives 16000.
    const int rate = m.rate == 44 ? 44100 : m.rate * 1000;
    std::shared_ptr<zb::media::Microphone> mic;
    // An installed source replaces the default device entirely: when it yields nothing, there is
    // no microphone.
    if (s.source)
        mic = runHook(s.source, rate).value_or(nullptr);
    else
        mic = zb::media::QtMicrophone::openDefault();
    if (mic && m.enhanced) {
        zb::media::EchoOptions echo;
        echo.echoPathMs = m.echoPath;
        echo.echoSuppression = m.echoSuppression;
        echo.nonLinearProcessing = m.nonLinearProcessing;
        echo.autoGain = m.autoGain;
        mic = std::make_shared<zb::media::EchoCancellingMicrophone>(std::move(mic), echo);
    }
    // Stored after wrapping, so the gain below and later mute() calls go through the echo
    // canceller when there is one. A new microphone starts unmuted.
    s.microphone = std::move(mic);
    s.muted = false;
    if (s.microphone)
        s.microphone->setGain(m.gain);
}

void MyMicrophone::offMicrophone()
{
    st().microphone.reset();
}

void MyMicrophone::mute(bool on)
{
    State& s = st();
    // Without a microphone the flag keeps its value too.
    if (!s.microphone)
        return;
    s.muted = on;
    s.microphone->setGain(on ? 0 : GAIN);
}

bool MyMicrophone::muted()
{
    return st().muted;
}

void MyMicrophone::reset()
{
    st() = State();
}

namespace {
const ModuleReset registered{ResetOrder::MyMicrophone, &MyMicrophone::reset};
} // namespace

} // namespace lumo
