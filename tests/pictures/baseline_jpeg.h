/*
 * Drives libjpeg's coefficient-writing path in two steps. writeBaselineInto fills a BaselineJob
 * under a setjmp guard. writeBaselineJpeg owns that job: it destroys the compressor, copies out
 * the memory buffer and frees it, whether the write finished or libjpeg jumped back with an error.
 * The job holds what cleanup needs after such a jump: whether the compressor was created, and the
 * buffer and size that jpeg_mem_dest keeps updated.
 */
#pragma once
// Test helper: a baseline JPEG written by libjpeg itself from given coefficients, the
// reference that our progressive files are held against.
#include "pictures/byte_io.h"
#include "pictures/jpeg_coefficients.h"
#include "pictures/libjpeg_errors.h"
#include "pictures/picture_error.h"

#include <cstdlib>
#include <string>

namespace pictures::testing {

// Lives in the caller's frame, so its fields keep their values after libjpeg longjmps out of
// writeBaselineInto.
struct BaselineJob {
    LibjpegErrors errors;
    jpeg_compress_struct cinfo{};
    // Tells the caller whether jpeg_destroy_compress has anything to tear down.
    bool created = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

inline bool writeBaselineInto(BaselineJob& job, const JpegCoefficients& c) {
    // A nonzero return means libjpeg's error manager jumped back here; the caller then reads the
    // message from job.errors.
    if (setjmp(job.errors.jump)) return false;
    jpeg_compress_struct& w = job.cinfo;
    // The error manager has to be installed before jpeg_create_compress, which can already report
    // errors through it.
    w.err = jumpingErrorManager(job.errors);
    jpeg_create_compress(&w);
    job.created = true;
    jpeg_mem_dest(&w, &job.buffer, &job.size);
    w.image_width = JDIMENSION(c.width);
    w.image_height = JDIMENSION(c.height);
    w.input_components = 3;
    w.in_color_space = JCS_YCbCr;
    // jpeg_set_defaults depends on in_color_space, so that field is set first.
    jpeg_set_defaults(&w);
    jpeg_set_colorspace(&w, JCS_YCbCr);
    w.write_JFIF_header = FALSE;
    for (int t = 0; t < 2; ++t) {
        unsigned int steps[64];
        for (int k = 0; k < 64; ++k)
            steps[k] = c.quantTables[t][k];
        // A scale factor of 100 keeps each step as given; TRUE caps the steps at 255, as baseline
        // files require.
        jpeg_add_quant_table(&w, t, steps, 100, TRUE);
    }
    jvirt_barray_ptr arrays[3];
    for (int i = 0; i < 3; ++i) {
        jpeg_component_info& comp = w.comp_info[i];
        // 1x1 sampling gives every component its own full-size block grid, taken from c.
        comp.h_samp_factor = comp.v_samp_factor = 1;
        comp.quant_tbl_no = c.components[i].quantTable;
        arrays[i] = w.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&w), JPOOL_IMAGE,
                                               FALSE, JDIMENSION(c.components[i].blocksWide),
                                               JDIMENSION(c.components[i].blocksHigh), 1);
    }
    // All arrays must be requested before this call, and none may be accessed until it has run.
    w.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&w));
    for (int i = 0; i < 3; ++i) {
        const ComponentBlocks& blocks = c.components[i];
        for (int row = 0; row < blocks.blocksHigh; ++row) {
            JBLOCKARRAY rows = w.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&w),
                                                         arrays[i], JDIMENSION(row), 1, TRUE);
            for (int column = 0; column < blocks.blocksWide; ++column)
                for (int k = 0; k < 64; ++k)
                    rows[0][column][k] = blocks.block(row, column)[k];
        }
    }
    // Writes the tables and every block of the arrays, with no pixel or DCT stage in between.
    jpeg_write_coefficients(&w, arrays);
    jpeg_finish_compress(&w);
    return true;
}

// The coefficients as a baseline (sequential) JPEG with libjpeg's standard Huffman tables.
inline Bytes writeBaselineJpeg(const JpegCoefficients& c) {
    BaselineJob job;
    const bool done = writeBaselineInto(job, c);
    // Without created, cinfo was never initialised and must not be destroyed.
    if (job.created) jpeg_destroy_compress(&job.cinfo);
    Bytes file;
    if (done) file.assign(job.buffer, job.buffer + job.size);
    // Runs on both paths. The buffer is still null if jpeg_mem_dest was never reached.
    std::free(job.buffer);
    // Thrown only after the compressor and the buffer are released.
    if (!done) throw PictureError(std::string("baseline writer: ") + job.errors.message);
    return file;
}

} // namespace pictures::testing
