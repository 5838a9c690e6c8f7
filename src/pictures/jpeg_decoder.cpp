#include "pictures/jpeg_decoder.h"

#include "pictures/bitmap.h"
#include "pictures/libjpeg_errors.h"
#include "pictures/page_prefault.h"
#include "pictures/picture_error.h"

#include <string>

namespace pictures {

namespace {

struct DecodeJob {
    LibjpegErrors errors;
    jpeg_decompress_struct cinfo{};
    bool created = false;
};

// Reads the header, up to the picture's size. False when libjpeg or a check of ours stops.
bool readHeader(DecodeJob& job, std::span<const std::uint8_t> file) {
    if (setjmp(job.errors.jump)) return false;
    jpeg_decompress_struct& d = job.cinfo;
    d.err = jumpingErrorManager(job.errors);
    jpeg_create_decompress(&d);
    job.created = true;
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    if (std::int64_t(d.image_width) * d.image_height > kMaxPixelsRead) {
        job.errors.problem = "picture too large";
        return false;
    }
    d.out_color_space = JCS_RGB;
    return true;
}

// Decodes the picture into out, which has the header's size.
bool readPixels(DecodeJob& job, Pixels& out) {
    if (setjmp(job.errors.jump)) return false;
    jpeg_decompress_struct& d = job.cinfo;
    jpeg_start_decompress(&d);
    if (d.output_components != 3) {
        job.errors.problem = "cannot give three colour components";
        return false;
    }
    if (int(d.output_width) != out.width || int(d.output_height) != out.height) {
        job.errors.problem = "output size differs from the header's";
        return false;
    }
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.at(0, int(d.output_scanline));
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    return true;
}

} // namespace

Pixels decodeJpeg(std::span<const std::uint8_t> file) {
    DecodeJob job;
    Pixels out;
    bool done = readHeader(job, file);
    if (done) {
        out = Pixels::uncleared(int(job.cinfo.image_width), int(job.cinfo.image_height));
        // A progressive picture is written out only after all of its scans have been read, so
        // its pages can be faulted in meanwhile beside the decode.
        const PagePrefault prefault(out.rgb.data(), out.rgb.size());
        done = readPixels(job, out);
    }
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    if (!done) throw PictureError("JPEG: " + job.errors.failure());
    return out;
}

} // namespace pictures
