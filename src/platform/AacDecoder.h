#pragma once

#include "platform/AacEncoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform
{
/** AAC decoding to interleaved float stereo, pulled a block at a time; the leading priming frames
    named by primeInfo are dropped. The packet bytes must outlive the decoder. */
class AacDecoder
{
public:
    AacDecoder (const std::vector<std::uint8_t>& magicCookie, std::uint64_t primeInfo, int rateHz,
                const std::uint8_t* data, std::size_t dataBytes, std::vector<AacPacket> packets);
    ~AacDecoder();
    AacDecoder (const AacDecoder&) = delete;
    AacDecoder& operator= (const AacDecoder&) = delete;

    /** False when the cookie was refused or the packets do not lie inside the data. */
    bool isReady() const noexcept;

    /** Writes up to maxFrames decoded frames to `out` (2 * maxFrames floats). Returns how many,
        0 once every packet is decoded and drained, -1 on failure. */
    int fill (float* out, int maxFrames);

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace platform
