#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform
{
/** Decodes a compressed song file (FLAC, MP3, Ogg Vorbis or Opus, AAC or ALAC in MP4) from its
    start to its end, two channels of float at the file's own rate (a mono file on both). A
    damaged stretch ends the decoding where the good audio ends, and says so, instead of filling
    the rest with silence. */
class AudioFileDecoder
{
public:
    AudioFileDecoder();
    ~AudioFileDecoder();
    AudioFileDecoder (const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator= (const AudioFileDecoder&) = delete;

    /** False when no decoder accepts the file's audio. */
    bool open (const std::string& path);

    int rateHz() const noexcept;
    /** The container's stated length in frames, or -1 when it states none it can be held to. */
    std::int64_t statedFrames() const noexcept;

    /** Writes up to maxFrames frames to left and right. Returns how many, 0 at the end of the
        audio, -1 when the rest cannot be decoded. */
    int read (float* left, float* right, int maxFrames);

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace platform
