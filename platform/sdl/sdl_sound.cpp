// The console bell: 0.1 s of an 800 Hz square wave, like the PC speaker,
// queued on an SDL audio device and played while the program goes on. The
// device opens at the first bell and closes again once the tone is out, so
// no audio thread runs while the program waits. No device: silence, and the
// audio libraries' complaints never reach the terminal.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform {

namespace {

constexpr int kToneHz = 800;
constexpr int kToneMs = 100;
// Silence after the tone, so that closing the device cuts nothing audible.
constexpr int kTailMs = 60;
constexpr std::int16_t kAmplitude = 6000;

struct SoundState {
    SDL_AudioDeviceID device = 0;
    bool unavailable = false;
    int frequency = 0;
};

SoundState sound;

bool OpenDevice() {
    if (sound.device != 0) return true;
    if (sound.unavailable) return false;
    // Without a sound card the audio libraries complain on stderr as they
    // probe; the bell is silent then and the terminal stays clean.
    const sdl::StderrMuted muted;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        sound.unavailable = true;
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioSpec have{};
    sound.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (sound.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sound.unavailable = true;
        return false;
    }
    sound.frequency = have.freq;
    return true;
}

}  // namespace

void Bell() {
    if (!OpenDevice()) return;
    const int tone_samples = sound.frequency * kToneMs / 1000;
    // A bell while one sounds does not pile up.
    if (SDL_GetQueuedAudioSize(sound.device) > tone_samples * sizeof(std::int16_t)) return;
    std::vector<std::int16_t> samples(
        static_cast<std::size_t>(tone_samples + sound.frequency * kTailMs / 1000), 0);
    const int half_period = std::max(1, sound.frequency / (2 * kToneHz));
    for (int i = 0; i < tone_samples; ++i) {
        samples[i] = (i / half_period) % 2 == 0 ? kAmplitude : -kAmplitude;
    }
    SDL_QueueAudio(sound.device, samples.data(),
                   static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
    SDL_PauseAudioDevice(sound.device, 0);
}

}  // namespace icondeck::platform

namespace icondeck::platform::sdl {

void CloseAudioWhenDone() {
    if (sound.device != 0 && SDL_GetQueuedAudioSize(sound.device) == 0) CloseAudio();
}

std::int64_t AudioDoneInNs() {
    if (sound.device == 0 || sound.frequency <= 0) return -1;
    const std::int64_t queued_samples = SDL_GetQueuedAudioSize(sound.device) / sizeof(std::int16_t);
    return queued_samples * 1'000'000'000 / sound.frequency;
}

void CloseAudio() {
    if (sound.device == 0) return;
    const sdl::StderrMuted muted;
    SDL_CloseAudioDevice(sound.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound.device = 0;
}

}  // namespace icondeck::platform::sdl
