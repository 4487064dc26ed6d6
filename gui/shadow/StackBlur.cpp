/*
 * Blurs 8-bit images in place, first along the rows and then along the columns, with the same line
 * routine for both. Each line takes two running sums, the first from the line into scratch and the
 * second back, so neither pass overwrites values it still has to read.
 */
#include "StackBlur.h"

#include <vector>

namespace qv::gui
{

namespace
{
/** Running sum over the window [i - before, i + after] with the ends repeated. */
template<typename In, typename Out>
void boxSum (const In& in, Out&& out, int count, int before, int after)
{
    juce::uint32 sum = 0;

    // Needs a count of at least 1 for the clamp, which blurLine ensures.
    for (int k = -before; k <= after; ++k)
        sum += in (juce::jlimit (0, count - 1, k));

    for (int i = 0; i < count; ++i)
    {
        out (i, sum);
        sum += in (std::min (i + after + 1, count - 1));
        sum -= in (std::max (i - before, 0));
    }
}
} // namespace

void StackBlur::blurLine (juce::uint8* line, int count, int stride, int radius, juce::uint32* scratch)
{
    if (count <= 0 || radius < 1)
        return;

    // Two boxes of r + 1 taps, one leaning left and one leaning right, make the triangle of 2r + 1 taps.
    const int left = radius / 2;
    // Radius 3 splits into 1 and 2: windows [i - 1, i + 2] and then [i - 2, i + 1]. Swapping the
    // sides in the second pass cancels the lean, giving weights 1 2 3 4 3 2 1, whose sum is the
    // divisor 16.
    const int right = radius - left;
    const auto divisor = juce::uint32 (radius + 1) * juce::uint32 (radius + 1);

    boxSum ([line, stride] (int i) { return juce::uint32 (line[i * stride]); },
            [scratch] (int i, juce::uint32 sum) { scratch[i] = sum; }, count, left, right);

    // Half the divisor is added to round to nearest: a sum of 40 with divisor 16 becomes 48 / 16 =
    // 3.
    boxSum ([scratch] (int i) { return scratch[i]; },
            [line, stride, divisor] (int i, juce::uint32 sum)
            { line[i * stride] = juce::uint8 ((sum + divisor / 2) / divisor); },
            count, right, left);
}

void StackBlur::blurSingleChannel (juce::Image& image, int radius)
{
    if (!image.isValid() || image.getFormat() != juce::Image::SingleChannel || radius < 1)
        return;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::vector<juce::uint32> scratch ((size_t) std::max (data.width, data.height));

    for (int y = 0; y < data.height; ++y)
        blurLine (data.getLinePointer (y), data.width, data.pixelStride, radius, scratch.data());

    for (int x = 0; x < data.width; ++x)
        blurLine (data.getPixelPointer (x, 0), data.height, data.lineStride, radius, scratch.data());
}

} // namespace qv::gui
