// libjpeg reports a scan whose data end early only as a warning, and goes on with zeros: the
// warning ends the decode here. Its fatal errors come back through a long jump to ReadJpeg's one
// frame, which holds nothing that needs destroying between the jump and its landing.
#include "platform/ui/jpeg_picture.h"

#include "platform/ui/raster_check.h"

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

namespace DuiLib {

namespace {

struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf landing;
};

[[noreturn]] void LeaveDecode(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->landing, 1);
}

// Warnings that the scan data ran out before the rows did end the decode; the others (stray bytes
// between segments, an unusual header) are passed over, as the loaders do.
void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && (cinfo->err->msg_code == JWRN_HIT_MARKER || cinfo->err->msg_code == JWRN_JPEG_EOF))
        LeaveDecode(cinfo);
}

void SayNothing(j_common_ptr) {}

struct JpegSource {
    jpeg_source_mgr pub;
    int fd = -1;
    std::uintmax_t left = 0;  // bytes still allowed
    JpegEndFinder end;
    std::array<JOCTET, 64 * 1024> buffer;
};

void StartSource(j_decompress_ptr) {}
void EndSource(j_decompress_ptr) {}

// The next bytes of the file; its end (or the byte limit) before the end-of-image marker ends the
// decode.
boolean FillSource(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
    ssize_t got = -1;
    if (source->left > 0) {
        const size_t want = static_cast<size_t>(std::min<std::uintmax_t>(source->buffer.size(), source->left));
        do got = read(source->fd, source->buffer.data(), want);
        while (got < 0 && errno == EINTR);
    }
    if (got <= 0) ERREXIT(cinfo, JERR_INPUT_EOF);
    source->left -= static_cast<std::uintmax_t>(got);
    source->end.Feed(std::string_view(reinterpret_cast<const char*>(source->buffer.data()), static_cast<size_t>(got)));
    source->pub.next_input_byte = source->buffer.data();
    source->pub.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void SkipSource(j_decompress_ptr cinfo, long count) {
    auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0) return;
    auto skip = static_cast<size_t>(count);
    while (skip > source->pub.bytes_in_buffer) {
        skip -= source->pub.bytes_in_buffer;
        FillSource(cinfo);
    }
    source->pub.next_input_byte += skip;
    source->pub.bytes_in_buffer -= skip;
}

struct DecompressDeleter {  // also one whose creation failed (libjpeg then has nothing to free)
    void operator()(jpeg_decompress_struct* cinfo) const { jpeg_destroy_decompress(cinfo); }
};

// The largest of libjpeg's shrinks (1, 2, 4, 8) after which the picture still covers `fit`.
unsigned ShrinkFor(int width, int height, int fitWidth, int fitHeight) {
    unsigned denom = 1;
    while (denom < 8 && (width + 2 * denom - 1) / (2 * denom) >= static_cast<unsigned>(fitWidth) &&
           (height + 2 * denom - 1) / (2 * denom) >= static_cast<unsigned>(fitHeight))
        denom *= 2;
    return denom;
}

// Inverted CMYK, as the cameras and editors that write CMYK JPEGs store it, to RGB.
void CmykRowToRgb(const JOCTET* cmyk, guchar* rgb, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = cmyk[3];
        rgb[0] = static_cast<guchar>(cmyk[0] * k / 255);
        rgb[1] = static_cast<guchar>(cmyk[1] * k / 255);
        rgb[2] = static_cast<guchar>(cmyk[2] * k / 255);
    }
}

// The decode proper, between the long jump's setting and its landing: only plain values here.
// `cinfo` comes zeroed with its error manager; it is created here, and destroyed by the caller.
bool DecodeInto(jpeg_decompress_struct& cinfo, JpegErrors& errors, jpeg_source_mgr& source, JpegRead& read,
                int boxWidth, int boxHeight, const std::function<bool(int, int)>& sizeAllowed,
                std::vector<JOCTET>& row) {
    if (setjmp(errors.landing) != 0) return false;
    jpeg_create_decompress(&cinfo);
    cinfo.src = &source;
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    read.width = static_cast<int>(cinfo.image_width);
    read.height = static_cast<int>(cinfo.image_height);
    if (!sizeAllowed(read.width, read.height)) return false;
    if (cinfo.arith_code) return false;  // its decoder fills a short scan without a word
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (!cmyk && cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_YCbCr &&
        cinfo.jpeg_color_space != JCS_RGB)
        return false;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    const double fit = std::min({1.0, static_cast<double>(boxWidth) / read.width, static_cast<double>(boxHeight) / read.height});
    cinfo.scale_num = 1;
    cinfo.scale_denom = ShrinkFor(read.width, read.height, std::max(1, static_cast<int>(read.width * fit + 0.5)),
                                  std::max(1, static_cast<int>(read.height * fit + 0.5)));
    if (!jpeg_start_decompress(&cinfo)) return false;
    const JDIMENSION width = cinfo.output_width;
    read.pixels.reset(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(width), static_cast<int>(cinfo.output_height)));
    if (!read.pixels) return false;
    guchar* pixels = gdk_pixbuf_get_pixels(read.pixels.get());
    const auto stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(read.pixels.get()));
    if (cmyk) row.resize(static_cast<size_t>(width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        guchar* target = pixels + cinfo.output_scanline * stride;
        JSAMPROW into = cmyk ? row.data() : target;
        if (jpeg_read_scanlines(&cinfo, &into, 1) != 1) return false;
        if (cmyk) CmykRowToRgb(row.data(), target, width);
    }
    return jpeg_finish_decompress(&cinfo) != 0;
}

}  // namespace

JpegRead ReadJpeg(int fd, std::uintmax_t byteLimit, int boxWidth, int boxHeight,
                  const std::function<bool(int width, int height)>& sizeAllowed) {
    JpegRead read;
    if (lseek(fd, 0, SEEK_SET) != 0) return read;
    JpegErrors errors{};
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = LeaveDecode;
    errors.pub.emit_message = OnJpegMessage;
    errors.pub.output_message = SayNothing;
    auto source = std::make_unique<JpegSource>();
    source->fd = fd;
    source->left = byteLimit;
    source->pub.init_source = StartSource;
    source->pub.fill_input_buffer = FillSource;
    source->pub.skip_input_data = SkipSource;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = EndSource;
    jpeg_decompress_struct cinfo{};
    cinfo.err = &errors.pub;
    std::unique_ptr<jpeg_decompress_struct, DecompressDeleter> owner(&cinfo);
    std::vector<JOCTET> row;
    if (!DecodeInto(cinfo, errors, source->pub, read, std::max(1, boxWidth), std::max(1, boxHeight), sizeAllowed, row) ||
        !source->end.Ended())
        read.pixels.reset();
    return read;
}

}  // namespace DuiLib
