#pragma once

#include <functional>
#include <memory>

#include <QString>

namespace zb::media {
class Microphone;
}

namespace lumo {

// The capture microphone's fixed settings, applied in this order.
struct MicrophoneSettings {
    bool enhanced = true; // the echo-cancelling microphone where the device has one
    QString enhancedMode = QStringLiteral("fullDuplex");
    bool autoGain = false;
    int echoPath = 256; // ms
    bool nonLinearProcessing = true;
    int gain = 70;
    bool echoSuppression = true;
    QString codec = QStringLiteral("Speex");
    int rate = 44; // kHz as captured; the stream carries Speex at 16 kHz
    int encodeQuality = 10;
    int silenceLevel = 0; // no silence detection: sound is sent continuously
};

// The own stream's microphone.
class MyMicrophone {
public:
    static constexpr int GAIN = 70;
    static const MicrophoneSettings& settings();

    // The device's microphone at the rate asked for (Hz), none where the device has none.
    // The start-up installs it; without one the default audio input is opened.
    using Source = std::function<std::shared_ptr<zb::media::Microphone>(int rateHz)>;
    static void setSource(Source source);

    static const std::shared_ptr<zb::media::Microphone>& microphone();
    // Takes the microphone and applies the settings; called each time the own stream goes on.
    static void genMicrophone();
    static void offMicrophone();
    // Gain 0 while muted, else 70; nothing without a microphone.
    static void mute(bool on);
    static bool muted();

    static void reset();
};

} // namespace lumo
