// OpenAL Soft: device, context, buffers and sources.

#include "orvel/audio/OpenAlDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <array>

#include "orvel/audio/WaveFile.h"
#include "orvel/core/Log.h"

namespace orvel {

namespace {

using DeferUpdates = void(AL_APIENTRY*)();

// The samples are 16-bit; a channel count other than 2 is taken as mono.
ALenum formatOf(const WaveSound& sound) { return sound.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

}  // namespace

// Owns the library's objects. Slot i ties together sources[i], generations[i] and voices[i] of a
// frame. open() fills it step by step, and an early return there leaves the destructor to release
// what was made.
struct OpenAlDevice::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::array<ALuint, kMaxVoices> sources{};
    // The generation last applied to each source; a different one in a frame means a new play or a
    // stop.
    std::array<uint32_t, kMaxVoices> generations{};
    // Per sound, per loaded variant.
    std::vector<std::vector<ALuint>> buffers;
    // The library's way to change many sources at once (AL_SOFT_deferred_updates), when it has it.
    DeferUpdates defer = nullptr;
    DeferUpdates process = nullptr;

    // The order matters: buffers cannot be deleted while a source still holds them, the AL calls
    // need the context, and the context goes before its device.
    ~Impl() {
        if (context != nullptr) {
            alSourceStopv(ALsizei(sources.size()), sources.data());
            alDeleteSources(ALsizei(sources.size()), sources.data());
            for (const std::vector<ALuint>& variants : buffers) {
                if (!variants.empty()) alDeleteBuffers(ALsizei(variants.size()), variants.data());
            }
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device != nullptr) alcCloseDevice(device);
    }
};

OpenAlDevice::OpenAlDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
OpenAlDevice::~OpenAlDevice() = default;

std::unique_ptr<OpenAlDevice> OpenAlDevice::open(const std::string& name, std::string& why) {
    auto impl = std::make_unique<Impl>();
    impl->device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (impl->device == nullptr) {
        why = name.empty() ? "there is no sound device" : "there is no sound device \"" + name + "\"";
        return nullptr;
    }
    // The library's limiter as a last guard against clipping (the planner keeps the mix below full
    // scale itself); no head-related filtering, so that left and right stay plain panning.
    const ALCint attributes[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, ALC_HRTF_SOFT, ALC_FALSE, 0};
    impl->context = alcCreateContext(impl->device, attributes);
    if (impl->context == nullptr || alcMakeContextCurrent(impl->context) == ALC_FALSE) {
        why = "the sound device refused a context";
        return nullptr;
    }
    // Clears an error left from before, so that the check below speaks for alGenSources alone.
    alGetError();
    alGenSources(ALsizei(impl->sources.size()), impl->sources.data());
    if (alGetError() != AL_NO_ERROR) {
        // Puts zeros in place of whatever the failed call left, since the Impl destructor passes
        // this array to the library on return.
        impl->sources.fill(0);
        why = "the sound device has no room for the voices";
        return nullptr;
    }
    // The same law as distanceGain(), with the same three constants below; change both together,
    // or the planner's estimate no longer matches what is heard.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    for (ALuint source : impl->sources) {
        // Positions count from the listener, so apply() sets only the listener's gain and never
        // its place.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_REFERENCE_DISTANCE, kReferenceDistance);
        alSourcef(source, AL_ROLLOFF_FACTOR, kRolloffFactor);
        alSourcef(source, AL_MAX_DISTANCE, kMaxDistance);
        // A merged voice is louder than one play: the library's default would cap it at one.
        alSourcef(source, AL_MAX_GAIN, kMaxMergedGain);
    }
    // Without the extension both pointers stay null and apply() makes its changes one by one.
    if (alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE) {
        impl->defer = reinterpret_cast<DeferUpdates>(alGetProcAddress("alDeferUpdatesSOFT"));
        impl->process = reinterpret_cast<DeferUpdates>(alGetProcAddress("alProcessUpdatesSOFT"));
    }
    const ALCchar* deviceName = alcGetString(impl->device, ALC_DEVICE_SPECIFIER);
    std::unique_ptr<OpenAlDevice> opened(new OpenAlDevice(std::move(impl)));
    opened->name_ = deviceName != nullptr ? deviceName : "";
    return opened;
}

// buffers[s] and seconds[s] grow together, so a variant index means the same file in both. A file
// left out closes the gap: with the second of three broken, variant 1 is the third file.
std::vector<std::vector<float>> OpenAlDevice::load(const std::vector<SoundDefinition>& sounds) {
    std::vector<std::vector<float>> seconds(sounds.size());
    impl_->buffers.assign(sounds.size(), {});
    for (size_t s = 0; s < sounds.size(); ++s) {
        for (const std::filesystem::path& file : sounds[s].files) {
            WaveSound wave;
            if (const LoadStatus status = readWaveFile(file, wave); !status) {
                logf(LogLevel::Error, "Sound: loading %s failed: %s", file.c_str(), status.reason());
                continue;
            }
            alGetError();
            ALuint buffer = 0;
            alGenBuffers(1, &buffer);
            alBufferData(buffer, formatOf(wave), wave.samples.data(), ALsizei(wave.samples.size() * sizeof(int16_t)),
                         ALsizei(wave.sampleRate));
            if (alGetError() != AL_NO_ERROR) {
                // The name may have been made before the data was refused, so it is given back
                // here; deleting name 0 does nothing.
                alDeleteBuffers(1, &buffer);
                logf(LogLevel::Error, "Sound: loading %s failed: %s", file.c_str(),
                     loadFailureText(LoadFailure::NotCreated));
                continue;
            }
            impl_->buffers[s].push_back(buffer);
            seconds[s].push_back(wave.seconds());
        }
    }
    return seconds;
}

// Carries the plan out slot by slot. Gain and position are set for each active voice in every
// frame, while buffer, looping and pitch are set only when a play starts.
void OpenAlDevice::apply(const MixFrame& frame) {
    // The plan's new plays start together, in one call: a volley's shots start on the same sample.
    std::array<ALuint, kMaxVoices> starting{};
    ALsizei starts = 0;
    if (impl_->defer != nullptr) impl_->defer();
    // Master volume, mute and mix gain act once on the whole output, and the category volume acts
    // per source. A master of 0.5 with a mix gain of 0.8 gives 0.4 here.
    alListenerf(AL_GAIN, frame.volumes.heard() * frame.mixGain);
    for (size_t i = 0; i < frame.voices.size(); ++i) {
        const PlannedVoice& voice = frame.voices[i];
        const ALuint source = impl_->sources[i];
        const bool restart = voice.generation != impl_->generations[i];
        if (restart) {
            impl_->generations[i] = voice.generation;
            // Comes before the active check, so a new generation on an inactive voice is what
            // silences a source. It also frees the source to take another buffer, which the
            // library refuses while one is playing.
            alSourceStop(source);
        }
        // An inactive voice with an unchanged generation leaves its source as it is.
        if (!voice.active) continue;
        // A sound with no loaded files has no buffer to play. Its generation is already recorded,
        // so later frames do not count it as a restart.
        if (voice.sound >= impl_->buffers.size() || voice.variant >= impl_->buffers[voice.sound].size()) continue;
        const ALuint buffer = impl_->buffers[voice.sound][voice.variant];
        alSourcef(source, AL_GAIN, voice.gain * frame.volumes.of(voice.category));
        alSource3f(source, AL_POSITION, voice.heardFrom.x, voice.heardFrom.y, voice.heardFrom.z);
        if (restart) {
            alSourcei(source, AL_BUFFER, ALint(buffer));
            alSourcei(source, AL_LOOPING, voice.loop ? AL_TRUE : AL_FALSE);
            alSourcef(source, AL_PITCH, voice.pitch);
            starting[size_t(starts++)] = source;
        }
    }
    // The held-back changes take effect before the starts below, so that new plays begin with
    // their own gain and position.
    if (impl_->process != nullptr) impl_->process();
    if (starts > 0) alSourcePlayv(starts, starting.data());
}

int OpenAlDevice::playingSources() const {
    int playing = 0;
    for (ALuint source : impl_->sources) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        playing += state == AL_PLAYING ? 1 : 0;
    }
    return playing;
}

}  // namespace orvel
