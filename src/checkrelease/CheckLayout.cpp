/*
 * Works out where everything on the panel sits, what lies under the mouse, which stretch to play,
 * and the picture of the song. layoutFor turns a size and a problem count into a Layout; the
 * rectangle methods, problemAt, clickableEnd and secondAtX only read that result, so drawing and
 * hit testing agree as long as both use the same size and count. For the picture, buildOverview
 * asks referenceLevel for the loud end of the scale, averages the tilted band levels per pixel
 * column and colours them through heatOf. The tilt and colour tables are built once, on first use.
 */
#include "checkrelease/CheckLayout.h"

#include <algorithm>
#include <cmath>

namespace check
{
// Lanes are 20 high at a pitch of 26, the first one 30 below the screen, so lane 2 starts 82 below
// it. problemAt and the 26 per problem in layoutFor rely on the same pitch.
juce::Rectangle<float> Layout::lane (int i) const noexcept
{
    return { 161.0f, screen.getBottom() + 30.0f + 26.0f * (float) i, screen.getWidth(), 20.0f };
}

// Cards are 44 high at a pitch of 50. The result can lie partly or wholly outside listWindow()
// once scrolled, so painting has to clip and hit testing has to check the window as well.
juce::Rectangle<float> Layout::card (int i, float scroll) const noexcept
{
    return { 9.0f, listTop + 44.0f + 50.0f * (float) i - scroll, 355.0f, 44.0f };
}

juce::Rectangle<float> Layout::listWindow() const noexcept
{
    return { 9.0f, listTop + 44.0f, 355.0f, listHeight };
}

juce::Rectangle<int> Layout::hearItBounds() const noexcept
{
    // Right-aligns the 96 wide button with the advice area: for w = 1000, right is 999, x is 393 +
    // 586 - 96 = 883, and the button ends at 979, which is right - 20.
    const float x = 393.0f + std::max (std::max (right - 373.0f, 0.0f) - 40.0f, 0.0f) - 96.0f;
    return { (int) std::lround (x), (int) std::lround (listTop + 46.0f), 96, 28 };
}

// Sizes are clamped at zero at each step, so a tiny panel yields empty rectangles rather than
// negative ones. For h = 600 the song plate is 326 high, the problems plate starts at 338 after a
// gap of 12, listTop is 339, inner 260 and listHeight 186.
Layout layoutFor (float w, float h, int count) noexcept
{
    Layout l;
    l.w = std::max (w, 0.0f);
    l.h = std::max (h, 0.0f);
    l.count = std::max (count, 0);
    l.right = 1.0f + std::max (l.w - 2.0f, 0.0f);
    l.songHeight = std::max (l.h - 274.0f, 0.0f);
    const float songBottom = 1.0f + std::max (l.songHeight - 2.0f, 0.0f);
    l.problemsTop = l.h - std::min (l.h, 262.0f);
    l.listTop = l.problemsTop + 1.0f;
    l.inner = std::max (std::min (l.h, 262.0f) - 2.0f, 0.0f);
    l.listHeight = std::max (std::max (std::max (l.inner - 36.0f, 0.0f) - 22.0f, 0.0f) - 16.0f, 0.0f);

    // The lane block: 26 per problem plus room for the time labels, or just the labels.
    const float lanes = l.count > 0 ? 26.0f * (float) l.count + 38.0f : 30.0f;
    const float sw = std::max (l.right - 177.0f, 0.0f);
    // The lanes are taken out of the screen's height, so more problems mean a lower picture. With
    // h = 600 and two problems this is 325 - 37 - 12 - 90 = 186.
    const float sh = std::max (std::max (std::max (songBottom - 37.0f, 0.0f) - 12.0f, 0.0f) - lanes, 0.0f);
    l.screen = { 161.0f, 49.0f, sw, sh };

    // Without problems there is no list, so the advice starts at the plate's left edge.
    const float left = l.count > 0 ? 373.0f : 1.0f;
    l.advice = { left + 20.0f, l.listTop + 50.0f, std::max (l.right - left - 40.0f, 0.0f), std::max (l.inner - 64.0f, 0.0f) };
    return l;
}

int problemAt (const Layout& l, juce::Point<float> p, float scroll) noexcept
{
    const auto window = l.listWindow();
    // A card scrolled out of the window must not catch the mouse, hence the window test besides
    // the card's own. The 6 pixel gaps between cards hit nothing.
    const bool inList = p.x >= window.getX() && p.x < window.getRight() && p.y >= window.getY() && p.y < window.getBottom();
    for (int i = 0; i < l.count; ++i)
    {
        const float cardTop = window.getY() + 50.0f * (float) i - scroll;
        if (inList && p.y >= cardTop && p.y < cardTop + 44.0f)
            return i;
        // A lane's row reaches 3 above the lane and 3 below, so the rows meet without gaps.
        const float rowTop = l.screen.getBottom() + 27.0f + 26.0f * (float) i;
        if (p.x >= 0.0f && p.x < l.screen.getRight() && p.y >= rowTop && p.y < rowTop + 26.0f)
            return i;
    }
    return -1;
}

float clickableEnd (const Layout& l, size_t secondsHeld, int first, int end) noexcept
{
    const double span = std::max (end - first, 1);
    // secondsHeld becomes a double before first is subtracted; as unsigned numbers the difference
    // would wrap when fewer seconds are held than first.
    return (float) (161.0 + l.screen.getWidth() * ((double) secondsHeld - first) / span);
}

// The inverse of CheckPanel::xOfTime. With a width of 800 and seconds 10 to 110, x = 261 gives 100
// * 100 / 800 + 10 = 22.5, so second 22.
int secondAtX (float x, const Layout& l, int first, int end) noexcept
{
    // Written as a negation so that a NaN width also leaves here, before the division.
    if (! (l.screen.getWidth() > 0.0f))
        return first;
    const double span = std::max (end - first, 1);
    return (int) std::floor (span * (x - 161.0) / l.screen.getWidth() + first);
}

float scrolled (float scroll, float deltaY, int count, float listHeight) noexcept
{
    // The last card has no gap below it, hence the 6. Ten cards in a window of 186 give 494 - 186
    // = 308.
    const float largest = std::max (50.0f * (float) count - 6.0f - listHeight, 0.0f);
    const float next = scroll - 120.0f * deltaY;
    // std::clamp would let a NaN through, so a bad wheel value keeps the old scroll. That one is
    // clamped too, because the list may have become shorter since.
    return std::isfinite (next) ? std::clamp (next, 0.0f, largest) : std::clamp (scroll, 0.0f, largest);
}

Stretch hearStretch (const vandle::Problem& p, int firstHeard) noexcept
{
    // If no region contains the worst second, the place stays that single point.
    double from = p.at, to = p.at;
    for (const auto& r : p.regions)
        if (r.from <= p.at && p.at < r.to)
        {
            from = r.from;
            to = r.to;
            break;
        }
    // Nothing before the first heard second was recorded: a place there (a DC offset's is 0)
    // would play nothing, so it moves to where the recording starts.
    const double earliest = std::max (firstHeard, 0);
    if (! std::isfinite (from) || ! std::isfinite (to))
        from = to = earliest;
    // Only a place that lies wholly before the first heard second moves; one that merely begins
    // earlier has its start cut below.
    if (to < earliest)
        from = to = earliest;
    Stretch s;
    s.from = std::max (from, earliest);
    s.start = std::max (from - 1.5, earliest);
    // The length is counted from the already clamped start, which keeps it within 4 to 20 s. A
    // region 0 to 1 plays 0 to 4, and a region 10 to 60 plays 8.5 to 28.5.
    s.end = std::clamp (to + 1.5, s.start + 4.0, s.start + 20.0);
    return s;
}

int labelStep (int span) noexcept
{
    return span <= 60 ? 10 : span <= 300 ? 20 : span <= 900 ? 60 : 300;
}

namespace
{
bool flag (const std::vector<bool>& v, int i) noexcept
{
    return i >= 0 && (size_t) i < v.size() && v[(size_t) i];
}

// Collects maximal half-open runs, never starting below second 0. For first = 2, end = 8 and hits
// at 3, 4 and 7 it returns (3, 5) and (7, 8); an empty range returns nothing.
template <typename Pred>
std::vector<std::pair<int, int>> runsOf (int first, int end, Pred in)
{
    std::vector<std::pair<int, int>> runs;
    for (int s = std::max (first, 0); s < end;)
    {
        if (! in (s))
        {
            ++s;
            continue;
        }
        int t = s + 1;
        while (t < end && in (t))
            ++t;
        runs.emplace_back (s, t);
        s = t;
    }
    return runs;
}

// Sets the components without premultiplying alpha, which is enough for the opaque palette
// colours. A translucent colour would have to be premultiplied first.
juce::PixelARGB pixelOf (juce::Colour c) noexcept
{
    juce::PixelARGB p;
    p.setARGB (c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue());
    return p;
}

// Band levels are tilted 1.5 dB per octave through 0 at 1 kHz, so the picture reads as
// balanced for a mix with the usual downward slope.
const std::array<double, vandle::SongPicture::columns>& tilt()
{
    static const auto table = []
    {
        std::array<double, vandle::SongPicture::columns> t {};
        for (int b = 0; b < vandle::SongPicture::columns; ++b)
        {
            // The centre frequency of band b, with the bands evenly spaced in octaves from 20 Hz
            // to 20 kHz.
            const double f = 20.0 * std::pow (1000.0, (b + 0.5) / vandle::SongPicture::columns);
            t[(size_t) b] = 1.5 * std::log2 (f / 1000.0);
        }
        return t;
    }();
    return table;
}

// Half-decibel steps: byte 1 is -119.5 dB and byte 255 is 7.5 dB. Byte 0 means not measured, so
// callers skip it before using a level.
double levelOf (uint8_t byte) noexcept { return byte * 0.5 - 120.0; }

bool measured (const std::array<uint8_t, vandle::SongPicture::columns>& row) noexcept
{
    return std::any_of (row.begin(), row.end(), [] (uint8_t v) { return v != 0; });
}
} // namespace

std::vector<std::pair<int, int>> olderRuns (const std::vector<bool>& older, const std::vector<bool>& heard, int first, int end)
{
    return runsOf (first, end, [&] (int s) { return flag (older, s) && flag (heard, s); });
}

std::vector<std::pair<int, int>> unheardRuns (const std::vector<bool>& heard, int first, int end)
{
    return runsOf (first, end, [&] (int s) { return ! flag (heard, s); });
}

const std::array<juce::PixelARGB, 256>& heatPalette()
{
    static const auto palette = []
    {
        const juce::Colour stops[] = { juce::Colour (0xff080a0e), juce::Colour (0xff2e246e), juce::Colour (0xff3668be),
                                       juce::Colour (0xff2eb2b4), juce::Colour (0xff6edc6e), juce::Colour (0xfffade5a) };
        std::array<juce::PixelARGB, 256> p {};
        for (int i = 0; i < 256; ++i)
        {
            // Stopping short of 5 keeps stops[k + 1] inside the array for i = 255. For i = 128, x
            // is about 2.51, so the third and fourth stops are mixed about half and half.
            const double x = std::min (i / 255.0 * 5.0, 4.999);
            const int k = (int) std::floor (x);
            p[(size_t) i] = pixelOf (stops[k].interpolatedWith (stops[k + 1], (float) (x - k)));
        }
        return p;
    }();
    return palette;
}

const std::array<juce::PixelARGB, 1025>& heatTable()
{
    // The power keeps the quiet part dark and spends most colours on the loud end.
    static const auto table = []
    {
        const auto& palette = heatPalette();
        std::array<juce::PixelARGB, 1025> t {};
        for (int i = 0; i <= 1024; ++i)
            t[(size_t) i] = palette[(size_t) std::clamp ((int) (255.0 * std::pow (i / 1024.0, 1.8)), 0, 255)];
        return t;
    }();
    return table;
}

juce::PixelARGB heatOf (double v) noexcept
{
    // A value of 1 lands on index 1024, which is why the table has 1025 entries. NaN and
    // infinities take the darkest colour.
    const double scaled = std::isfinite (v) ? std::clamp (v * 1024.0, 0.0, 1024.0) : 0.0;
    return heatTable()[(size_t) scaled];
}

std::optional<double> referenceLevel (const std::vector<vandle::SongSecond>& seconds)
{
    // Half-decibel bins from -160 to +96 dB.
    std::array<int64_t, 512> bins {};
    // The bin for each band and byte is looked up rather than computed in the loop over the whole
    // song. A tilted level of -20 dB goes to bin (-20 + 160) * 2 = 280.
    std::array<std::array<int, 256>, vandle::SongPicture::columns> binOf {};
    for (int b = 0; b < vandle::SongPicture::columns; ++b)
        for (int v = 1; v < 256; ++v)
            binOf[(size_t) b][(size_t) v] = std::clamp ((int) ((levelOf ((uint8_t) v) + tilt()[(size_t) b] + 160.0) * 2.0), 0, 511);

    int64_t count = 0;
    for (const auto& s : seconds)
        if (s.picture != nullptr)
            for (const auto& row : s.picture->bytes)
                for (size_t b = 0; b < row.size(); ++b)
                    if (row[b] != 0)
                    {
                        ++bins[(size_t) binOf[b][row[b]]];
                        ++count;
                    }
    if (count == 0)
        return std::nullopt;
    const auto target = (int64_t) (0.99 * (double) count);
    // With a single measured value the target rounds down to 0, which the first bin would meet
    // even when empty.
    if (target == 0)
        return -160.0;
    int64_t sum = 0;
    for (int k = 0; k < 510; ++k)
    {
        sum += bins[(size_t) k];
        // The upper edge of the bin is returned: bin 280 gives -19.5 dB.
        if (sum >= target)
            return (k + 1) * 0.5 - 160.0;
    }
    return 95.5;
}

juce::Image buildOverview (const std::vector<vandle::SongSecond>& seconds, const std::vector<bool>& heard,
                           int first, int end, int widthPx, int heightPx)
{
    constexpr int bands = vandle::SongPicture::columns;
    juce::Image image (juce::Image::ARGB, std::max (widthPx, 1), std::max (heightPx, 1), true);
    const auto top = referenceLevel (seconds);
    if (! top.has_value())
        return image;

    // Each byte's place in the 42 dB below the reference level, per band.
    std::array<std::array<float, 256>, bands> norm {};
    for (int b = 0; b < bands; ++b)
        for (int v = 1; v < 256; ++v)
            norm[(size_t) b][(size_t) v] = (float) std::clamp ((levelOf ((uint8_t) v) + tilt()[(size_t) b] - *top) / 42.0 + 1.0, 0.0, 1.0);

    const int w = image.getWidth(), h = image.getHeight();
    const double tenths = 10.0 * std::max (end - first, 0);
    const int64_t firstTenth = (int64_t) first * 10;

    // Each row's band position, worked out once: the lowest band at the bottom.
    std::vector<int> i0s ((size_t) h);
    std::vector<float> fracs ((size_t) h);
    for (int y = 0; y < h; ++y)
    {
        // Rows are sampled at their centres. When h equals the number of bands, each row falls
        // exactly on one band, and the clamp holds the outer rows on the first and last band.
        const double u = std::clamp (((h - y) - 0.5) / h * bands - 0.5, 0.0, (double) bands - 1.0);
        i0s[(size_t) y] = (int) u;
        fracs[(size_t) y] = (float) (u - (int) u);
    }

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    std::array<double, bands> sums {};
    for (int j = 0; j < w; ++j)
    {
        // The column's span in tenths of a second from first. For 100 s over 500 pixels, column
        // 100 covers 200 to 202, so its middle second is first + 20.
        const double a = j * tenths / w, b = (j + 1) * tenths / w;
        const auto centreSecond = (int64_t) first + (int64_t) ((a + b) / 20.0);
        if (centreSecond < 0 || ! flag (heard, (int) std::min<int64_t> (centreSecond, INT32_MAX)))
            continue;

        // A tent over the column's tenths, at least one tenth wide each side.
        const double c = (a + b) / 2.0 - 0.5;
        const double hw = std::max ((b - a) / 2.0 + 0.5, 1.0);
        sums.fill (0.0);
        double weights = 0.0;
        // Starts at the first tenth strictly inside the tent, so each weight is above zero. In
        // that example c is 200.5 and hw 1.5, and tenths 200 and 201 weigh 2/3 each.
        for (auto t = (int64_t) std::floor (c - hw) + 1; (double) t < c + hw; ++t)
        {
            const int64_t tenth = firstTenth + t;
            // Negative tenths are caught before dividing, since integer division would turn -5 /
            // 10 into second 0.
            const int64_t second = tenth >= 0 ? tenth / 10 : -1;
            if (second < 0 || second >= (int64_t) seconds.size())
                continue;
            const auto& picture = seconds[(size_t) second].picture;
            if (picture == nullptr)
                continue;
            const auto& row = picture->bytes[(size_t) (tenth % 10)];
            // A row with nothing measured adds no weight and so does not darken the column. A
            // single zero byte in a measured row does count, as the quietest value.
            if (! measured (row))
                continue;
            const double weight = 1.0 - std::abs ((double) t - c) / hw;
            weights += weight;
            for (size_t band = 0; band < (size_t) bands; ++band)
                if (row[band] != 0)
                    sums[band] += weight * norm[band][row[band]];
        }
        if (! (weights > 0.0))
            continue;

        for (int y = 0; y < h; ++y)
        {
            const int i0 = i0s[(size_t) y];
            // The band above i0, or the top band itself when i0 is already the top one.
            const int i1 = std::min (i0, bands - 2) + 1;
            const double value = (sums[(size_t) i0] + fracs[(size_t) y] * (sums[(size_t) i1] - sums[(size_t) i0])) / weights;
            *reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (j, y)) = heatOf (value);
        }
    }
    return image;
}
} // namespace check
