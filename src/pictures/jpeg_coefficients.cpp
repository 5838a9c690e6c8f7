/*
 * Gets quantised DCT coefficients from libjpeg in two directions. quantisePixels runs a full
 * libjpeg compression with its entropy coder replaced by a capture, which copies each unit of Y,
 * Cb and Cr blocks into arrays allocated beforehand. The compressed bytes go to a destination that
 * drops them. readJpegCoefficients lets libjpeg parse a file and copies out its coefficient arrays
 * and quantisation tables. Each libjpeg run happens inside a function that calls setjmp, with its
 * state held in a job owned by the caller. The caller destroys the libjpeg object and turns any
 * failure into PictureError.
 */
#include "pictures/jpeg_coefficients.h"

#include "pictures/libjpeg_errors.h"
#include "pictures/picture_error.h"

#include <algorithm>
#include <jpegint.h> // the compressor's interface to its entropy coder, which we take over
#include <string>

namespace pictures {

const QuantTable kStandardLuminanceTable = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

const QuantTable kStandardChrominanceTable = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Rounds to nearest: step 16 at scale 5000 gives (80000 + 5000) / 10000 = 8. Scale 10000 keeps the
// table unchanged, and results below 1 are raised to 1.
QuantTable scaleQuantTable(const QuantTable& base, int scale) {
    QuantTable out{};
    for (std::size_t i = 0; i < 64; ++i) {
        const long step = (long(base[i]) * scale + 5000) / 10000;
        out[i] = std::uint16_t(std::clamp(step, 1L, 255L));
    }
    return out;
}

namespace {

// The compressor hands each unit of blocks, quantised, to its entropy coder. This coder
// takes them instead: it copies them out and writes nothing.
struct CoefficientCapture {
    jpeg_entropy_encoder encoder; // first, so that cinfo->entropy leads back here
    JpegCoefficients* out = nullptr;
    // Counts units across all calls, so that afterwards the caller can compare it with the
    // expected total.
    std::size_t nextUnit = 0;
    // Set when libjpeg hands over more units than the arrays hold; the extra units are dropped and
    // the caller raises after the run.
    bool overrun = false;
};

// Nothing to set up or flush, since no bits are written.
void captureStartPass(j_compress_ptr, boolean) {}
void captureFinishPass(j_compress_ptr) {}

boolean captureUnit(j_compress_ptr cinfo, JBLOCKROW* unit) {
    auto* capture = reinterpret_cast<CoefficientCapture*>(cinfo->entropy);
    JpegCoefficients& out = *capture->out;
    // All components share one block grid here, so Y's block count is the number of units.
    const std::size_t units =
        std::size_t(out.components[0].blocksWide) * out.components[0].blocksHigh;
    // Returns TRUE even on overrun so that libjpeg carries on; the error is reported once the run
    // is over.
    if (capture->nextUnit >= units) {
        capture->overrun = true;
        return TRUE;
    }
    // Every component is sampled 1 x 1: a unit is one block of each, in component order.
    for (std::size_t i = 0; i < 3; ++i)
        std::copy_n(&unit[i][0][0], 64, &out.components[i].coefficients[capture->nextUnit * 64]);
    ++capture->nextUnit;
    return TRUE;
}

// Output of the compressor, which only its headers reach: dropped.
struct DiscardDestination {
    jpeg_destination_mgr manager; // first, so that cinfo->dest leads back here
    JOCTET buffer[4096];
};

// Resets to the start of the same buffer, so earlier bytes are overwritten and memory use never
// grows.
void discardInit(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<DiscardDestination*>(cinfo->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = sizeof d->buffer;
}
// Called when the buffer fills; after the reset, TRUE tells libjpeg the space is free again.
boolean discardFull(j_compress_ptr cinfo) {
    discardInit(cinfo);
    return TRUE;
}
void discardTerm(j_compress_ptr) {}

// State of one libjpeg run, kept outside the frame that calls setjmp.
struct CompressJob {
    LibjpegErrors errors;
    jpeg_compress_struct cinfo{};
    // Set only after jpeg_create_compress, so the caller destroys the object only once it exists,
    // whether or not the run failed.
    bool created = false;
    // cinfo.dest and cinfo.entropy point into these members, so the job must stay in place while
    // libjpeg uses it.
    DiscardDestination destination{};
    CoefficientCapture capture{};
};

struct ReadJob {
    LibjpegErrors errors;
    jpeg_decompress_struct cinfo{};
    bool created = false;
};

bool compressAndCapture(CompressJob& job, const Pixels& pixels,
                        const std::array<QuantTable, 2>& tables) {
    // A libjpeg error jumps back here with a nonzero value, so any failure below becomes a false
    // return; the caller reads the reason from job.errors.
    if (setjmp(job.errors.jump)) return false;
    jpeg_compress_struct& c = job.cinfo;
    c.err = jumpingErrorManager(job.errors);
    jpeg_create_compress(&c);
    job.created = true;
    job.destination.manager.init_destination = discardInit;
    job.destination.manager.empty_output_buffer = discardFull;
    job.destination.manager.term_destination = discardTerm;
    c.dest = &job.destination.manager;
    c.image_width = JDIMENSION(pixels.width);
    c.image_height = JDIMENSION(pixels.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Defaults come first, because jpeg_set_defaults resets the colour space, sampling factors and
    // table choices that are set after it.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, JCS_YCbCr);
    for (int i = 0; i < 3; ++i) {
        // With 1 x 1 sampling on all three components, each unit holds exactly one block of each,
        // which captureUnit relies on.
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
        c.comp_info[i].quant_tbl_no = i == 0 ? 0 : 1;
    }
    c.dct_method = JDCT_ISLOW;
    c.optimize_coding = FALSE;
    c.write_JFIF_header = FALSE;
    c.write_Adobe_marker = FALSE;
    for (int t = 0; t < 2; ++t) {
        unsigned int steps[64];
        std::copy(tables[t].begin(), tables[t].end(), steps);
        // A scale of 100 keeps the steps as given, and forcing baseline limits each step to 255.
        jpeg_add_quant_table(&c, t, steps, 100, TRUE);
    }
    jpeg_start_compress(&c, TRUE);
    // Checked after jpeg_start_compress, once the scan layout is known; a unit of other than three
    // blocks would break captureUnit's copy.
    if (c.comps_in_scan != 3 || c.blocks_in_MCU != 3) {
        job.errors.problem = "libjpeg does not interleave the three components block by block";
        return false;
    }
    // Installed after jpeg_start_compress, because starting the compression sets up libjpeg's own
    // entropy coder in cinfo->entropy.
    job.capture.encoder.start_pass = captureStartPass;
    job.capture.encoder.encode_mcu = captureUnit;
    job.capture.encoder.finish_pass = captureFinishPass;
    c.entropy = &job.capture.encoder;
    while (c.next_scanline < c.image_height) {
        // The cast only fits the non-const row type of jpeg_write_scanlines; compression reads the
        // row.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.at(0, int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    return true;
}

bool readCoefficients(ReadJob& job, std::span<const std::uint8_t> file, JpegCoefficients& out) {
    if (setjmp(job.errors.jump)) return false;
    jpeg_decompress_struct& d = job.cinfo;
    d.err = jumpingErrorManager(job.errors);
    jpeg_create_decompress(&d);
    job.created = true;
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    // With TRUE, jpeg_read_header requires an image, so a stream holding only tables fails here.
    jpeg_read_header(&d, TRUE);
    if (d.num_components != 3) {
        job.errors.problem =
            "the picture has " + std::to_string(d.num_components) + " components, not 3";
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        const jpeg_component_info& comp = d.comp_info[i];
        // Only table numbers 0 and 1 fit in out.quantTables.
        if (comp.h_samp_factor != 1 || comp.v_samp_factor != 1 || comp.quant_tbl_no > 1) {
            job.errors.problem = "component " + std::to_string(i) +
                                 " is not sampled 1 x 1 with quantisation table 0 or 1";
            return false;
        }
    }
    // Decodes every scan into virtual block arrays, one per component; a progressive file is read
    // to its end before this returns.
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
    out.width = int(d.image_width);
    out.height = int(d.image_height);
    for (int t = 0; t < 2; ++t) {
        const JQUANT_TBL* table = d.quant_tbl_ptrs[t];
        // A table slot the file never defines stays zero.
        if (table)
            for (int k = 0; k < 64; ++k)
                out.quantTables[t][k] = table->quantval[k];
    }
    out.components.resize(3);
    for (int i = 0; i < 3; ++i) {
        const jpeg_component_info& comp = d.comp_info[i];
        ComponentBlocks& blocks = out.components[i];
        blocks.id = comp.component_id;
        blocks.quantTable = comp.quant_tbl_no;
        blocks.blocksWide = int(comp.width_in_blocks);
        // The block counts come from libjpeg and cover the picture rounded up to whole blocks: 20
        // x 9 pixels give 3 x 2 blocks.
        blocks.blocksHigh = int(comp.height_in_blocks);
        blocks.coefficients.resize(std::size_t(blocks.blocksWide) * blocks.blocksHigh * 64);
        for (JDIMENSION row = 0; row < comp.height_in_blocks; ++row) {
            // Fetches one block row at a time, read-only.
            JBLOCKARRAY rows = d.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&d),
                                                         arrays[i], row, 1, FALSE);
            std::copy_n(&rows[0][0][0], std::size_t(blocks.blocksWide) * 64,
                        &blocks.coefficients[std::size_t(row) * blocks.blocksWide * 64]);
        }
    }
    jpeg_finish_decompress(&d);
    return true;
}

} // namespace

JpegCoefficients quantisePixels(const Pixels& pixels, const std::array<QuantTable, 2>& tables) {
    // 65500 is the largest dimension libjpeg accepts.
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > 65500 || pixels.height > 65500)
        throw PictureError("JPEG writer: cannot take a picture of " + std::to_string(pixels.width) +
                           " x " + std::to_string(pixels.height));
    JpegCoefficients out;
    out.width = pixels.width;
    out.height = pixels.height;
    out.quantTables = tables;
    for (int i = 0; i < 3; ++i) {
        ComponentBlocks blocks;
        blocks.id = i + 1;
        blocks.quantTable = i == 0 ? 0 : 1;
        // Rounds up the same way libjpeg's block grid does, so the capture fills exactly these
        // arrays: a width of 17 pixels gives 3 blocks.
        blocks.blocksWide = (pixels.width + 7) / 8;
        blocks.blocksHigh = (pixels.height + 7) / 8;
        blocks.coefficients.resize(std::size_t(blocks.blocksWide) * blocks.blocksHigh * 64);
        out.components.push_back(std::move(blocks));
    }

    CompressJob job;
    job.capture.out = &out;
    const bool done = compressAndCapture(job, pixels, tables);
    // Destroyed whether or not the run failed, but only if it was created.
    if (job.created) jpeg_destroy_compress(&job.cinfo);
    if (!done) throw PictureError("JPEG writer: " + job.errors.failure());
    const std::size_t units =
        std::size_t(out.components[0].blocksWide) * out.components[0].blocksHigh;
    // A short count would leave zero blocks in the output, and an overrun means more units than
    // blocks; either means libjpeg's units did not match these arrays.
    if (job.capture.overrun || job.capture.nextUnit != units)
        throw PictureError("JPEG writer: libjpeg gave " + std::to_string(job.capture.nextUnit) +
                           " units of blocks, expected " + std::to_string(units));
    return out;
}

JpegCoefficients readJpegCoefficients(std::span<const std::uint8_t> file) {
    ReadJob job;
    JpegCoefficients out;
    const bool done = readCoefficients(job, file, out);
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
    if (!done) throw PictureError("JPEG: " + job.errors.failure());
    return out;
}

} // namespace pictures
