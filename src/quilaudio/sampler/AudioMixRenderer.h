#pragma once

namespace QuilAudio {

/// What the engine's instrument bus pulls its sound from.
class AudioMixRenderer {
public:
    virtual ~AudioMixRenderer() = default;
    /// Control thread, before rendering starts or while it is stopped.
    virtual void setVoiceCount(int voices) = 0;
    /// Control thread, while rendering is stopped.
    virtual void setSampleRate(double rate) = 0;
    /// Audio thread only: adds `frames` frames into `left` and `right`. Never allocates, frees or blocks.
    virtual void render(float* left, float* right, int frames) noexcept = 0;
};

}  // namespace QuilAudio
