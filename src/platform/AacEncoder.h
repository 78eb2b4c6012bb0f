#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{
/** Where one AAC packet lies in a run of packets stored back to back. */
struct AacPacket
{
    std::int64_t offset = 0;
    std::uint32_t bytes = 0;
    std::uint32_t frames = 0; // 0: the codec's constant 1024 frames
};

/** AAC-LC encoding of interleaved float stereo, pulled a few packets at a time so that the caller
    can give up between pulls. Every sample is multiplied by `gain` on its way in, so a caller
    that scales needs no copy of its input. The input must outlive the encoder. */
class AacEncoder
{
public:
    AacEncoder (const float* interleaved, std::int64_t frames, int rateHz, int bitRate, float gain = 1.0f);
    ~AacEncoder();
    AacEncoder (const AacEncoder&) = delete;
    AacEncoder& operator= (const AacEncoder&) = delete;

    /** False when no encoder could be set up with these settings. */
    bool isReady() const noexcept;

    /** Encodes until up to maxPackets more packets are out, appending their bytes to `bytes` and
        their places to `packets`. Returns how many came out, 0 once the input is used up and the
        encoder flushed, -1 on failure. */
    int fill (int maxPackets, std::vector<std::uint8_t>& bytes, std::vector<AacPacket>& packets);

    /** The decoder configuration (AudioSpecificConfig) the packets need. */
    std::vector<std::uint8_t> magicCookie() const;

    /** Leading frames the decoder must drop in the low 32 bits; trailing padding frames (known
        once the encoder is flushed) in the high 32 bits. */
    std::uint64_t primeInfo() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace platform
