/*
 * Turns PNG bytes into pixel images and bitmap strips, and makes copies of those strips resized
 * for other content scales. An embedded image goes from its resource id through DecodePng into a
 * shared cache, and MakeStrip wraps it with its frame count. ScaledStrip later looks for a
 * finished copy in the same cache, or picks the best source image and runs each frame through
 * cutFrame and Resample. One mutex guards both cache maps; cachedImage relies on its caller to
 * hold it, while DecodePng and Resample touch no shared state.
 */
#include "gui/image.h"

#include "gui/embedded_files.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

namespace Vexa::gui {

namespace {

// Bounds the memory a file's header can ask for and keeps later arithmetic in range: 16384 * 4 =
// 65536 bytes per row fits the signed 32-bit stride given to libpng.
constexpr png_uint_32 kMaxSide = 16384;

// Byte order that makes each pixel a native std::uint32_t 0xAARRGGBB.
constexpr png_uint_32 kNativeArgbFormat =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

struct ImageCache
{
  std::mutex mutex;
  std::map<std::int32_t, std::shared_ptr<const Image>> images;  // decoded, by resource id
  // Strips' images as drawn at a scale, by source image and scale in millionths. The
  // source is held too, so its address stays unique while the entry lives.
  std::map<std::pair<const Image*, long long>, std::pair<std::shared_ptr<const Image>, std::shared_ptr<const Image>>>
      scaled;
};

// The cache is built on the first call, and C++ makes that initialisation thread-safe, so the
// mutex exists before anyone can lock it.
ImageCache& imageCache()
{
  static ImageCache cache;
  return cache;
}

}  // namespace

BitmapStrip MakeStrip(std::shared_ptr<const Image> image, std::int32_t frames, bool framesAreHorizontal)
{
  BitmapStrip strip;
  strip.frames = frames < 1 ? 1 : frames;
  strip.framesAreHorizontal = framesAreHorizontal;
  if (image) {
    // The size is read before the move below empties `image`. With a null image the strip keeps
    // its default size but still carries the frame count and direction.
    strip.width = image->width;
    strip.height = image->height;
    strip.image = std::move(image);
  }
  return strip;
}

void TextStyle::SetFace(std::string_view name)
{
  // Keeps one byte for the terminator, so a longer name is cut. Filling the whole rest with zeros
  // also clears what a longer earlier name left behind.
  const std::size_t n = std::min<std::size_t>(name.size(), sizeof(face) - 1);
  std::copy_n(name.data(), n, face);
  std::fill(face + n, face + sizeof(face), '\0');
}

std::shared_ptr<const Image> DecodePng(const std::uint8_t* data, std::size_t size)
{
  if (data == nullptr || size == 0) {
    return nullptr;
  }
  png_image png{};
  // libpng checks this field and refuses to start reading when it is not set.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) {
    return nullptr;
  }
  // Only the header has been read here, so an oversized image is turned down before its pixels are
  // allocated. finish_read is not reached on this path, hence the explicit free.
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
    png_image_free(&png);
    return nullptr;
  }
  // Set after begin_read, which fills `format` with the file's own layout. Overwriting it asks
  // libpng to convert palette, grey or 16-bit files to this one.
  png.format = kNativeArgbFormat;
  auto image = std::make_shared<Image>();
  image->width = static_cast<std::int32_t>(png.width);
  image->height = static_cast<std::int32_t>(png.height);
  image->pixels.resize(static_cast<std::size_t>(png.width) * png.height);
  // Row stride in components: four bytes per pixel. finish_read frees `png` either way.
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), static_cast<png_int_32>(png.width * 4), nullptr)) {
    return nullptr;
  }
  return image;
}

bool HasPngExtension(std::string_view path)
{
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  // "knob.PNG" gives "PNG" and passes; "a.png/b" gives "png/b" and fails on length.
  const std::string_view ext = path.substr(dot + 1);
  static constexpr std::string_view kPng = "png";
  if (ext.size() != kPng.size()) {
    return false;
  }
  for (std::size_t i = 0; i < ext.size(); ++i) {
    // std::tolower is undefined for negative values, which a plain char outside ASCII can hold;
    // the cast prevents that.
    if (std::tolower(static_cast<unsigned char>(ext[i])) != kPng[i]) {
      return false;
    }
  }
  return true;
}

namespace {

// The decoded embedded image `id`, or null; the cache's lock is held.
std::shared_ptr<const Image> cachedImage(ImageCache& cache, std::int32_t id)
{
  auto it = cache.images.find(id);
  if (it != cache.images.end()) {
    return it->second;
  }
  std::shared_ptr<const Image> image;
  if (const std::span<const std::uint8_t> file = FindEmbeddedFile(id); !file.empty()) {
    image = DecodePng(file.data(), file.size());
  }
  // A missing resource is not cached: ids are fixed at build time, so it stays missing.
  if (image) {
    cache.images.emplace(id, image);
  }
  return image;
}

// The product sinc(x) * sinc(x / 3), written as one fraction; lanczos3(0.5) is about 0.608. The
// formula is 0 / 0 at x = 0, where the limit is 1. It is zero at the other whole numbers, so at an
// unchanged size each sample keeps its own value.
double lanczos3(double x)
{
  x = std::fabs(x);
  if (x < 1e-9) {
    return 1.0;
  }
  if (x >= 3.0) {
    return 0.0;
  }
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The filter taps of each of `dstN` output samples over `srcN` input samples: the first
// input index and the weights (summing to 1) of the ones from there. Taps past an edge
// fold onto the edge sample.
struct Taps
{
  std::vector<std::int32_t> first;
  std::vector<std::int32_t> count;
  std::vector<float> weights;  // count[i] weights of output i, one after the other
  std::vector<std::size_t> offset;
};

Taps filterTaps(std::int32_t srcN, std::int32_t dstN)
{
  Taps taps;
  const double ratio = static_cast<double>(srcN) / dstN;
  // Shrinking stretches the filter by the ratio; enlarging leaves it at three samples each side.
  // For 100 to 50, ratio and widen are 2 and support is 6.
  const double widen = std::max(1.0, ratio);
  const double support = 3.0 * widen;
  std::vector<double> w;
  for (std::int32_t d = 0; d < dstN; ++d) {
    // Sample centres lie at half positions. In the 100 to 50 case, output 0 has centre 1.0, so the
    // loop below runs from -5 to 7 while lo = 0 and hi = 7 leave eight stored weights.
    const double centre = (d + 0.5) * ratio;
    const auto lo = std::max<std::int32_t>(0, static_cast<std::int32_t>(std::floor(centre - support)));
    const auto hi = std::min<std::int32_t>(srcN - 1, static_cast<std::int32_t>(std::ceil(centre + support)));
    w.assign(static_cast<std::size_t>(hi - lo + 1), 0.0);
    double sum = 0;
    for (auto i = static_cast<std::int32_t>(std::floor(centre - support));
         i <= static_cast<std::int32_t>(std::ceil(centre + support)); ++i) {
      const double v = lanczos3((i + 0.5 - centre) / widen);
      // Indices -5 to -1 of that example all add to the weight of sample 0, so no tap reads
      // outside the image.
      w[static_cast<std::size_t>(std::clamp(i, lo, hi) - lo)] += v;
      sum += v;
    }
    taps.first.push_back(lo);
    taps.count.push_back(hi - lo + 1);
    taps.offset.push_back(taps.weights.size());
    for (double v : w) {
      // Dividing by the sum keeps an even area at its brightness, since the sampled weights need
      // not add up to exactly 1.
      taps.weights.push_back(static_cast<float>(sum != 0 ? v / sum : 0));
    }
  }
  return taps;
}

// Frame `k` (1-based) of `image` cut into `frames` frames along y (or x), as an image.
Image cutFrame(const Image& image, std::int32_t frames, bool horizontal, std::int32_t k)
{
  // Integer division drops pixels left over after the last whole frame. Frame 3 of a 64 x 640
  // image with 10 stacked frames is 64 high and starts at row 128.
  Image f;
  f.width = horizontal ? image.width / frames : image.width;
  f.height = horizontal ? image.height : image.height / frames;
  const std::int32_t x0 = horizontal ? (k - 1) * f.width : 0;
  const std::int32_t y0 = horizontal ? 0 : (k - 1) * f.height;
  f.pixels.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height));
  for (std::int32_t y = 0; y < f.height; ++y) {
    std::copy_n(&image.pixels[static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(image.width) +
                              static_cast<std::size_t>(x0)],
                f.width, &f.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width)]);
  }
  return f;
}

}  // namespace

Image Resample(const Image& src, std::int32_t width, std::int32_t height)
{
  width = std::max(1, width);
  height = std::max(1, height);
  Image out;
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  if (src.width <= 0 || src.height <= 0) {
    return out;
  }
  // Premultiplied float channels A, R, G, B of the source.
  const std::size_t sw = static_cast<std::size_t>(src.width), sh = static_cast<std::size_t>(src.height);
  // Alpha is kept as 0 to 1 and colour as 0 to 255 times alpha. For example, 0x80FF0000 gives
  // alpha 0.502 and red 128.
  std::vector<float> pre(sw * sh * 4);
  for (std::size_t i = 0; i < sw * sh; ++i) {
    const std::uint32_t p = src.pixels[i];
    const float a = static_cast<float>(p >> 24) / 255.0f;
    pre[i * 4 + 0] = a;
    pre[i * 4 + 1] = static_cast<float>((p >> 16) & 0xFF) * a;
    pre[i * 4 + 2] = static_cast<float>((p >> 8) & 0xFF) * a;
    pre[i * 4 + 3] = static_cast<float>(p & 0xFF) * a;
  }
  // Along x, then along y.
  const Taps tx = filterTaps(src.width, width);
  const Taps ty = filterTaps(src.height, height);
  const std::size_t dw = static_cast<std::size_t>(width);
  // Holds the result of the horizontal pass: already the new width, still the source's height.
  std::vector<float> rows(dw * sh * 4, 0.0f);
  for (std::size_t y = 0; y < sh; ++y) {
    for (std::size_t x = 0; x < dw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const float* w = &tx.weights[tx.offset[x]];
      const float* s = &pre[(y * sw + static_cast<std::size_t>(tx.first[x])) * 4];
      for (std::int32_t t = 0; t < tx.count[x]; ++t, s += 4) {
        for (int c = 0; c < 4; ++c) {
          acc[c] += w[t] * s[c];
        }
      }
      std::copy_n(acc, 4, &rows[(y * dw + x) * 4]);
    }
  }
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const float* w = &ty.weights[ty.offset[y]];
    for (std::size_t x = 0; x < dw; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (std::int32_t t = 0; t < ty.count[y]; ++t) {
        const float* s = &rows[((static_cast<std::size_t>(ty.first[y] + t)) * dw + x) * 4];
        for (int c = 0; c < 4; ++c) {
          acc[c] += w[t] * s[c];
        }
      }
      // The filter has negative lobes, so sums near sharp edges can fall below 0 or rise above 1.
      const float a = std::clamp(acc[0], 0.0f, 1.0f);
      std::uint32_t p = 0;
      // Alpha that would round to 0 leaves the pixel all zero, which also avoids dividing by a
      // value near zero.
      if (a > 0.5f / 255.0f) {
        // Undoes the premultiplication. The clamp stops an overshoot from spilling into the
        // neighbouring channel when the parts are shifted together.
        auto chan = [a](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v / a), 0L, 255L)); };
        p = (static_cast<std::uint32_t>(std::lround(a * 255.0f)) << 24) | (chan(acc[1]) << 16) | (chan(acc[2]) << 8) |
            chan(acc[3]);
      }
      out.pixels[y * dw + x] = p;
    }
  }
  return out;
}

BitmapStrip LoadBitmapResource(std::int32_t id, std::string_view path, std::int32_t frames)
{
  if (!HasPngExtension(path)) {
    return MakeStrip(nullptr, frames);
  }
  ImageCache& cache = imageCache();
  std::shared_ptr<const Image> image;
  {
    // The lock covers the decoding too, so two threads asking for the same id do not both decode
    // it.
    std::lock_guard<std::mutex> hold(cache.mutex);
    image = cachedImage(cache, id);
  }
  BitmapStrip strip = MakeStrip(std::move(image), frames);
  // An id of 0 tells scaledStrip that there are no image sets to search.
  strip.resourceId = strip.image ? id : 0;
  return strip;
}

namespace {
BitmapStrip scaledStrip(const BitmapStrip& strip, double scale);
}  // namespace

BitmapStrip ScaledStrip(const BitmapStrip& strip, double scale)
{
  // Written as !(scale > 0) so that NaN, for which every comparison is false, is caught as well.
  if (strip.Empty() || scale == 1.0 || !(scale > 0)) {
    return strip;
  }
  try {
    return scaledStrip(strip, scale);
  } catch (const std::bad_alloc&) {
    return MakeStrip(nullptr, strip.frames, strip.framesAreHorizontal);
  }
}

namespace {

BitmapStrip scaledStrip(const BitmapStrip& strip, double scale)
{
  const std::int32_t n = std::max(1, strip.frames);
  const bool horizontal = strip.framesAreHorizontal;
  // Each frame side is rounded before multiplying by the count, so the frames stay equal. Ten
  // frames 33 high at 1.25 become 41 each and 410 in all, whereas rounding 412.5 would give a
  // height that ten does not divide.
  const std::int32_t fw = std::max(1, static_cast<std::int32_t>(std::lround(strip.FrameWidth() * scale)));
  const std::int32_t fh = std::max(1, static_cast<std::int32_t>(std::lround(strip.FrameHeight() * scale)));
  const std::int32_t w = horizontal ? fw * n : fw, h = horizontal ? fh : fh * n;
  // Rounding to millionths lets scales that differ only by floating-point noise share an entry;
  // 1.25 becomes 1250000.
  const std::pair<const Image*, long long> key{strip.image.get(), std::llround(scale * 1e6)};

  ImageCache& cache = imageCache();
  // Held to the end, resampling included: cachedImage needs it, and a second caller then finds the
  // finished entry. The mutex is not recursive, so nothing below may call LoadBitmapResource or
  // ScaledStrip.
  std::lock_guard<std::mutex> hold(cache.mutex);
  std::shared_ptr<const Image> scaled;
  if (auto it = cache.scaled.find(key); it != cache.scaled.end()) {
    scaled = it->second.second;
  } else {
    // The source: the smallest set at least as large as the scale, else the largest.
    std::shared_ptr<const Image> source = strip.image;
    if (strip.resourceId != 0) {
      std::shared_ptr<const Image> largest;
      // Stopping at the first set that is large enough finds the smallest one only if kImageSets
      // lists its percentages in ascending order.
      for (const std::int32_t percent : kImageSets) {
        std::shared_ptr<const Image> set =
            percent == 100 ? strip.image : cachedImage(cache, ScaledFileId(strip.resourceId, percent));
        if (!set || (percent != 100 && (horizontal ? set->width % n : set->height % n) != 0)) {
          continue;  // missing, or not cut into the strip's frames
        }
        largest = set;
        // The tolerance absorbs rounding: 1.1 * 100 is slightly more than 110 in a double and
        // would otherwise skip a 110 set.
        if (percent >= scale * 100 - 1e-6) {
          break;
        }
      }
      if (largest) {
        source = largest;
      }
    }
    if (source->width == w && source->height == h) {
      scaled = source;  // drawn for exactly this size
    } else {
      auto image = std::make_shared<Image>();
      image->width = w;
      image->height = h;
      image->pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
      for (std::int32_t k = 1; k <= n; ++k) {
        // Frames are resampled one at a time so that the filter, which reaches past a pixel's
        // neighbours, does not blend adjacent frames at their borders.
        const Image frame = Resample(cutFrame(*source, n, horizontal, k), fw, fh);
        const std::int32_t x0 = horizontal ? (k - 1) * fw : 0, y0 = horizontal ? 0 : (k - 1) * fh;
        for (std::int32_t y = 0; y < fh; ++y) {
          std::copy_n(&frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(fw)], fw,
                      &image->pixels[static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(w) +
                                     static_cast<std::size_t>(x0)]);
        }
      }
      scaled = std::move(image);
    }
    // Added only once the image is complete, so running out of memory earlier leaves no half-made
    // entry. `scaled` is copied here because the strip below still needs it.
    cache.scaled.emplace(key, std::make_pair(strip.image, scaled));
  }
  BitmapStrip out = MakeStrip(std::move(scaled), n, horizontal);
  out.resourceId = strip.resourceId;
  return out;
}

}  // namespace

}  // namespace Vexa::gui
