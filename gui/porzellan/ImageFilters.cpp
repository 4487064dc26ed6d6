#include "ImageFilters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QV_FILTERS_SSE2 1
#else
#define QV_FILTERS_SSE2 0
#endif

namespace qv::gui::porzellan
{

namespace
{
using Format = juce::Image::PixelFormat;
using BitmapData = juce::Image::BitmapData;

/** Taps of a run of destination indices in one table, each padded to a common stride. */
struct TapTable
{
    std::vector<int> first, count;
    std::vector<float> weights;
    std::vector<float> broadcast; // each weight four times, for the vectorised horizontal pass
    int stride = 0;
    int sourceBegin = 0, sourceEnd = 0; // the source indices any tap touches
};

TapTable tapsFor (int begin, int end, int sourceSize, int destSize)
{
    std::vector<ImageFilters::Weights> all;
    all.reserve ((size_t) (end - begin));
    TapTable table;

    for (auto i = begin; i < end; ++i)
    {
        all.push_back (ImageFilters::lanczosWeights (i, sourceSize, destSize));
        table.stride = std::max (table.stride, (int) all.back().weights.size());
    }

    table.first.resize (all.size());
    table.count.resize (all.size());
    table.weights.assign (all.size() * (size_t) table.stride, 0.0f);
    table.sourceBegin = INT_MAX;
    table.sourceEnd = 0;

    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& taps = all[i];
        const auto n = (int) taps.weights.size();
        table.first[i] = taps.first;
        table.count[i] = n;
        std::copy (taps.weights.begin(), taps.weights.end(),
                   table.weights.begin() + (long) (i * (size_t) table.stride));

        if (n > 0)
        {
            table.sourceBegin = std::min (table.sourceBegin, taps.first);
            table.sourceEnd = std::max (table.sourceEnd, taps.first + n);
        }
    }

    if (table.sourceBegin > table.sourceEnd)
        table.sourceBegin = table.sourceEnd = 0;

    table.broadcast.resize (table.weights.size() * 4);

    for (size_t i = 0; i < table.weights.size(); ++i)
        std::fill_n (table.broadcast.begin() + (long) (4 * i), 4, table.weights[i]);

    return table;
}

/** One source row as four floats per pixel, ready for the horizontal pass: three colour bytes and
    a fourth lane that nothing reads. Single-channel pixels give their value on all three. */
void loadRow (const BitmapData& src, int y, int x0, int count, float* out)
{
    const auto* p = src.getPixelPointer (x0, y);
    const auto stride = src.pixelStride;
    auto x = 0;

    if (stride >= 3)
    {
#if QV_FILTERS_SSE2
        // Four bytes at a time; the last pixel is read alone so as not to run past the image.
        const auto zero = _mm_setzero_si128();

        for (; x < count - 1; ++x, p += stride, out += 4)
        {
            std::int32_t bytes;
            std::memcpy (&bytes, p, sizeof (bytes));
            const auto wide = _mm_unpacklo_epi8 (_mm_cvtsi32_si128 (bytes), zero);
            _mm_storeu_ps (out, _mm_cvtepi32_ps (_mm_unpacklo_epi16 (wide, zero)));
        }
#endif
        for (; x < count; ++x, p += stride, out += 4)
        {
            out[0] = (float) p[0];
            out[1] = (float) p[1];
            out[2] = (float) p[2];
            out[3] = 0.0f;
        }
    }
    else
    {
        for (; x < count; ++x, p += stride, out += 4)
            out[0] = out[1] = out[2] = (float) p[0], out[3] = 0.0f;
    }
}

/** First pass: each destination column of the area as the weighted sum along the source row.
    `row` holds the source pixels from the table's sourceBegin on; `out` receives three floats per
    column and needs one float of room beyond them. */
void filterRow (const float* row, const TapTable& cols, float* out)
{
    const auto columns = (int) cols.first.size();
    const auto* weights = cols.weights.data();
    const auto* broadcast = cols.broadcast.data();

    for (auto c = 0; c < columns; ++c, weights += cols.stride, broadcast += 4 * cols.stride)
    {
        const auto* px = row + 4 * (cols.first[(size_t) c] - cols.sourceBegin);
        const auto n = cols.count[(size_t) c];
#if QV_FILTERS_SSE2
        juce::ignoreUnused (weights);
        auto acc = _mm_setzero_ps();

        for (auto k = 0; k < n; ++k)
            acc = _mm_add_ps (acc, _mm_mul_ps (_mm_loadu_ps (broadcast + 4 * k), _mm_loadu_ps (px + 4 * k)));

        // Four lanes are stored; the fourth is overwritten by the next column or lands in the spare.
        _mm_storeu_ps (out + 3 * c, acc);
#else
        juce::ignoreUnused (broadcast);
        float r = 0.0f, g = 0.0f, b = 0.0f;

        for (auto k = 0; k < n; ++k)
        {
            r += weights[k] * px[4 * k];
            g += weights[k] * px[4 * k + 1];
            b += weights[k] * px[4 * k + 2];
        }

        out[3 * c] = r;
        out[3 * c + 1] = g;
        out[3 * c + 2] = b;
#endif
    }
}

juce::uint8 toByte (float value)
{
    return (juce::uint8) (int) (std::min (std::max (value, 0.0f), 255.0f) + 0.5f);
}

/** Second pass: each value of a destination row as the weighted sum of the same value in n
    filtered rows, rounded to a byte. Every value takes the same operations in the same order,
    whether it falls into a vector or into the tail. */
void filterColumns (const float* const* rows, const float* weights, int n, size_t count, juce::uint8* out)
{
    size_t i = 0;
#if QV_FILTERS_SSE2
    const auto zero = _mm_setzero_ps(), top = _mm_set1_ps (255.0f), half = _mm_set1_ps (0.5f);

    for (; i + 16 <= count; i += 16)
    {
        auto a0 = zero, a1 = zero, a2 = zero, a3 = zero;

        for (auto k = 0; k < n; ++k)
        {
            const auto w = _mm_set1_ps (weights[k]);
            const auto* r = rows[k] + i;
            a0 = _mm_add_ps (a0, _mm_mul_ps (w, _mm_loadu_ps (r)));
            a1 = _mm_add_ps (a1, _mm_mul_ps (w, _mm_loadu_ps (r + 4)));
            a2 = _mm_add_ps (a2, _mm_mul_ps (w, _mm_loadu_ps (r + 8)));
            a3 = _mm_add_ps (a3, _mm_mul_ps (w, _mm_loadu_ps (r + 12)));
        }

        const auto round = [&] (__m128 v)
        { return _mm_cvttps_epi32 (_mm_add_ps (_mm_min_ps (_mm_max_ps (v, zero), top), half)); };
        const auto bytes = _mm_packus_epi16 (_mm_packs_epi32 (round (a0), round (a1)),
                                             _mm_packs_epi32 (round (a2), round (a3)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + i), bytes);
    }
#endif
    for (; i < count; ++i)
    {
        float acc = 0.0f;

        for (auto k = 0; k < n; ++k)
            acc += weights[k] * rows[k][i];

        out[i] = toByte (acc);
    }
}

void accumulate (float* __restrict sum, const float* __restrict row, float weight, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sum[i] += weight * row[i];
}

/** Rounds to nearest after clamping to 0...255 (the clamp makes truncation a floor). */
void toBytes (const float* __restrict values, juce::uint8* __restrict bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        bytes[i] = toByte (values[i]);
}

/** Writes three colour bytes per pixel; alpha becomes 255 where the destination has it. */
void storeRow (BitmapData& dst, int y, const juce::uint8* colours, int width)
{
    auto* p = dst.getLinePointer (y);

    if (dst.pixelStride == 3)
    {
        std::memcpy (p, colours, (size_t) width * 3);
        return;
    }

    for (auto x = 0; x < width; ++x, p += dst.pixelStride, colours += 3)
    {
        p[0] = colours[0];
        p[1] = colours[1];
        p[2] = colours[2];

        if (dst.pixelStride == 4)
            p[3] = 255;
    }
}

void copySameSize (const BitmapData& src, BitmapData& dst, juce::Point<int> origin)
{
    std::vector<juce::uint8> colours ((size_t) dst.width * 3);

    for (auto y = 0; y < dst.height; ++y)
    {
        const auto* s = src.getPixelPointer (origin.x, origin.y + y);

        for (auto x = 0; x < dst.width; ++x, s += src.pixelStride)
            for (auto c = 0; c < 3; ++c)
                colours[(size_t) (3 * x + c)] = s[src.pixelStride >= 3 ? c : 0];

        storeRow (dst, y, colours.data(), dst.width);
    }
}

/** The rows of a patched image as loadRow gives them: the base row with each patch's columns
    loaded over it in order. */
struct RowSource
{
    const BitmapData& base;
    const BitmapData* lit;
    const ImageFilters::Patched& image;

    void load (int y, int x0, int count, float* out) const
    {
        loadRow (base, y, x0, count, out);

        for (const auto& [rect, fromLit] : image.patches)
        {
            const auto* photo = fromLit ? lit : &base;

            if (photo == nullptr || y < rect.getY() || y >= rect.getBottom())
                continue;

            const auto from = std::max ({x0, rect.getX(), 0});
            const auto to = std::min ({x0 + count, rect.getRight(), base.width, photo->width});

            if (from < to && y < photo->height)
                loadRow (*photo, y, from, to - from, out + 4 * (from - x0));
        }
    }
};

/** The area of a patched image copied 1:1 into a destination of its size. */
void copyPatched (const RowSource& src, juce::Image& destination, juce::Rectangle<int> area)
{
    BitmapData dst (destination, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                    BitmapData::readWrite);

    if (dst.pixelStride < 3)
        return;

    copySameSize (src.base, dst, area.getPosition());

    for (const auto& [rect, fromLit] : src.image.patches)
    {
        const auto* photo = fromLit ? src.lit : &src.base;

        if (photo == nullptr)
            continue;

        const auto r = rect.getIntersection (area).getIntersection ({photo->width, photo->height});

        if (r.isEmpty())
            continue;

        BitmapData part (destination, r.getX(), r.getY(), r.getWidth(), r.getHeight(), BitmapData::readWrite);
        copySameSize (*photo, part, r.getPosition());
    }
}

/** Lanczos-filters the rows rowBegin...rowEnd - 1 of the area (counted from its top) from the
    source into `dst`, which holds the area's pixels. */
void filterBand (const RowSource& src, BitmapData& dst, juce::Rectangle<int> area,
                 juce::Point<int> sourceSize, juce::Point<int> destSize, int rowBegin, int rowEnd)
{
    const auto cols = tapsFor (area.getX(), area.getRight(), sourceSize.x, destSize.x);
    const auto rows = tapsFor (area.getY() + rowBegin, area.getY() + rowEnd, sourceSize.y, destSize.y);
    const auto width = area.getWidth();
    const auto rowFloats = (size_t) width * 3;

    // The vertical taps move down the source monotonically, so a ring of `stride` filtered rows
    // holds every row one destination row needs; each source row is filtered once.
    const auto ringSize = std::max (rows.stride, 1);
    const auto slotFloats = rowFloats + 1;
    std::vector<float> ring ((size_t) ringSize * slotFloats);
    std::vector<int> ringRow ((size_t) ringSize, -1);
    std::vector<float> sourceRow ((size_t) (cols.sourceEnd - cols.sourceBegin) * 4 + 4);
    std::vector<const float*> taps ((size_t) ringSize);
    std::vector<juce::uint8> bytes (rowFloats);

    const auto filtered = [&] (int sourceY) -> const float*
    {
        const auto slot = (size_t) (sourceY % ringSize);
        auto* out = ring.data() + slot * slotFloats;

        if (ringRow[slot] != sourceY)
        {
            ringRow[slot] = sourceY;
            src.load (sourceY, cols.sourceBegin, cols.sourceEnd - cols.sourceBegin, sourceRow.data());
            filterRow (sourceRow.data(), cols, out);
        }

        return out;
    };

    for (auto y = 0; y < rowEnd - rowBegin; ++y)
    {
        const auto n = rows.count[(size_t) y];

        for (auto k = 0; k < n; ++k)
            taps[(size_t) k] = filtered (rows.first[(size_t) y] + k);

        const auto direct = dst.pixelStride == 3; // RGB rows take the bytes as they are
        filterColumns (taps.data(), rows.weights.data() + (size_t) y * (size_t) rows.stride, n, rowFloats,
                       direct ? dst.getLinePointer (rowBegin + y) : bytes.data());

        if (!direct)
            storeRow (dst, rowBegin + y, bytes.data(), width);
    }
}

juce::PixelARGB readArgb (const juce::uint8* p, Format format)
{
    juce::PixelARGB argb;

    switch (format)
    {
        case Format::RGB: argb.set (*reinterpret_cast<const juce::PixelRGB*> (p)); break;
        case Format::ARGB: argb.set (*reinterpret_cast<const juce::PixelARGB*> (p)); break;
        case Format::SingleChannel: argb.set (*reinterpret_cast<const juce::PixelAlpha*> (p)); break;
        case Format::UnknownFormat:
        default: argb.setARGB (0, 0, 0, 0); break;
    }

    return argb;
}

void writeArgb (juce::uint8* p, Format format, const juce::PixelARGB& argb)
{
    switch (format)
    {
        case Format::RGB: reinterpret_cast<juce::PixelRGB*> (p)->set (argb); break;
        case Format::ARGB: reinterpret_cast<juce::PixelARGB*> (p)->set (argb); break;
        case Format::SingleChannel: reinterpret_cast<juce::PixelAlpha*> (p)->set (argb); break;
        case Format::UnknownFormat:
        default: break;
    }
}
} // namespace

juce::Image ImageFilters::toSoftwareRgb (const juce::Image& source)
{
    if (!source.isValid())
        return {};

    juce::Image out (juce::Image::RGB, source.getWidth(), source.getHeight(), true,
                     juce::SoftwareImageType());
    juce::Graphics g (out);
    g.drawImageAt (source, 0, 0);
    return out;
}

ImageFilters::Weights ImageFilters::lanczosWeights (int i, int sourceSize, int destSize)
{
    Weights result;

    if (sourceSize < 1 || destSize < 1)
        return result;

    const auto scale = (double) sourceSize / (double) destSize;
    const auto centre = (i + 0.5) * scale;
    const auto support = std::max (scale, 1.0);
    const auto first = (int) std::max (std::floor (centre - 3.0 * support + 0.5), 0.0);
    const auto last = (int) std::min (std::floor (centre + 3.0 * support + 0.5), (double) sourceSize);

    result.first = first;
    double sum = 0.0;

    for (auto j = first; j < last; ++j)
    {
        const auto x = std::abs ((j + 0.5 - centre) / support);
        float weight = 0.0f;

        if (x < 1.0e-6)
        {
            weight = 1.0f;
        }
        else if (x < 3.0)
        {
            const auto px = 3.1415927f * (float) x;
            weight = 3.0f * std::sin (px) * std::sin (px / 3.0f) / (px * px);
        }

        result.weights.push_back (weight);
        sum += weight;
    }

    if (sum != 0.0)
        for (auto& w : result.weights)
            w = (float) (w / sum);

    return result;
}

void ImageFilters::resampleInto (const juce::Image& source, juce::Image& destination,
                                 juce::Rectangle<int> area)
{
    resampleInto (Patched{source, {}, {}}, destination, area);
}

void ImageFilters::resampleInto (const Patched& patched, juce::Image& destination, juce::Rectangle<int> area)
{
    if (patched.base.isValid() && patched.base.getBounds() == destination.getBounds())
    {
        area = area.getIntersection (destination.getBounds());

        if (area.isEmpty())
            return;

        const BitmapData base (patched.base, BitmapData::readOnly);
        std::optional<BitmapData> lit;

        if (patched.lit.isValid())
            lit.emplace (patched.lit, BitmapData::readOnly);

        copyPatched (RowSource{base, lit.has_value() ? &*lit : nullptr, patched}, destination, area);
        return;
    }

    resampleInto (patched, {destination.getWidth(), destination.getHeight()}, destination, {}, area);
}

void ImageFilters::resampleInto (const Patched& patched, juce::Point<int> scaledSize,
                                 juce::Image& destination, juce::Point<int> origin, juce::Rectangle<int> area)
{
    const auto& source = patched.base;
    area = area.getIntersection ({scaledSize.x, scaledSize.y})
               .getIntersection (destination.getBounds() + origin);

    if (area.isEmpty() || !source.isValid())
        return;

    const BitmapData base (source, BitmapData::readOnly);
    std::optional<BitmapData> lit;

    if (patched.lit.isValid())
        lit.emplace (patched.lit, BitmapData::readOnly);

    const RowSource src{base, lit.has_value() ? &*lit : nullptr, patched};
    const auto target = area - origin;
    BitmapData dst (destination, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                    BitmapData::readWrite);

    if (dst.pixelStride < 3)
        return;

    // Every destination pixel depends on the source alone, so a large area is filtered in two
    // bands at once, the lower half on a second thread; the pixels are the same as from one pass.
    // Both threads work through the bitmap data made here, which tells the image's listeners once.
    const juce::Point<int> sourceSize (source.getWidth(), source.getHeight());
    const auto height = area.getHeight();
    const auto twoBands = (juce::int64) area.getWidth() * height >= minPixelsForTwoThreads && height >= 2;
    const auto split = twoBands ? height / 2 : height;
    std::future<void> lower;

    if (twoBands)
    {
        try
        {
            lower = std::async (std::launch::async, [&, split, height]
                                { filterBand (src, dst, area, sourceSize, scaledSize, split, height); });
        }
        catch (const std::system_error&)
        {
            filterBand (src, dst, area, sourceSize, scaledSize, split, height); // no thread to be had
        }
    }

    filterBand (src, dst, area, sourceSize, scaledSize, 0, split);

    if (lower.valid())
        lower.get();
}

juce::Image ImageFilters::resample (const juce::Image& source, int width, int height)
{
    juce::Image out (juce::Image::RGB, std::max (width, 1), std::max (height, 1), !source.isValid(),
                     juce::SoftwareImageType());
    resampleInto (source, out, out.getBounds());
    return out;
}

void ImageFilters::copyRegion (const juce::Image& source, juce::Image& destination, juce::Rectangle<int> area)
{
    area = area.getIntersection (source.getBounds()).getIntersection (destination.getBounds());

    if (area.isEmpty())
        return;

    const BitmapData src (source, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    BitmapData dst (destination, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                    BitmapData::writeOnly);

    if (src.pixelFormat == dst.pixelFormat)
    {
        for (auto y = 0; y < area.getHeight(); ++y)
            std::memcpy (dst.getLinePointer (y), src.getLinePointer (y),
                         (size_t) (area.getWidth() * src.pixelStride));

        return;
    }

    for (auto y = 0; y < area.getHeight(); ++y)
        for (auto x = 0; x < area.getWidth(); ++x)
            writeArgb (dst.getPixelPointer (x, y), dst.pixelFormat,
                       readArgb (src.getPixelPointer (x, y), src.pixelFormat));
}

void ImageFilters::gaussianBlur (juce::Image& mask, float sigma)
{
    if (!mask.isValid() || mask.getFormat() != juce::Image::SingleChannel || !(sigma >= 0.05f))
        return;

    // Beyond a few hundred pixels the kernel is flat over any mask this skin makes.
    sigma = std::min (sigma, 256.0f);

    const auto radius = std::max ((int) std::ceil (3.0f * sigma), 1);
    std::vector<float> kernel ((size_t) (2 * radius + 1));
    float kernelSum = 0.0f;

    for (auto i = -radius; i <= radius; ++i)
        kernelSum += kernel[(size_t) (i + radius)] = std::exp (-(float) (i * i) / (2.0f * sigma * sigma));

    for (auto& k : kernel)
        k /= kernelSum;

    BitmapData data (mask, BitmapData::readWrite);
    const auto w = data.width, h = data.height;
    std::vector<float> across ((size_t) w * (size_t) h);

    for (auto y = 0; y < h; ++y)
    {
        for (auto x = 0; x < w; ++x)
        {
            float acc = 0.0f;

            for (auto i = std::max (-radius, -x); i <= std::min (radius, w - 1 - x); ++i)
                acc += kernel[(size_t) (i + radius)] * (float) *data.getPixelPointer (x + i, y);

            across[(size_t) y * (size_t) w + (size_t) x] = acc;
        }
    }

    std::vector<float> down ((size_t) w);
    std::vector<juce::uint8> bytes ((size_t) w);

    for (auto y = 0; y < h; ++y)
    {
        std::fill (down.begin(), down.end(), 0.0f);

        for (auto i = std::max (-radius, -y); i <= std::min (radius, h - 1 - y); ++i)
            accumulate (down.data(), across.data() + (size_t) (y + i) * (size_t) w,
                        kernel[(size_t) (i + radius)], (size_t) w);

        toBytes (down.data(), bytes.data(), (size_t) w);

        for (auto x = 0; x < w; ++x)
            *data.getPixelPointer (x, y) = bytes[(size_t) x];
    }
}

} // namespace qv::gui::porzellan
