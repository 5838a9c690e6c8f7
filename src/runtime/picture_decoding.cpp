/*
 * Decodes a form's pictures in parallel and decodes each set of identical files only once. The
 * constructor groups the uses by identical bytes and starts an async decode for every distinct
 * file after the first. finish decodes the first file on the calling thread, collects the futures,
 * and gives each control a shared decoded picture. It also replaces the property's text with a
 * description such as "bitmap 32x32".
 */
#include "runtime/picture_decoding.h"

#include <algorithm>
#include <exception>

#include "text/quoted.h"

namespace runtime {

namespace {

std::shared_ptr<const pictures::DecodedPicture> decode(std::span<const std::uint8_t> file) {
    return std::make_shared<const pictures::DecodedPicture>(pictures::decodePicture(file));
}

std::string pictureKindName(pictures::PictureKind kind) {
    switch (kind) {
    case pictures::PictureKind::Icon:
        return "icon";
    case pictures::PictureKind::Jpeg:
        return "JPEG";
    case pictures::PictureKind::Bitmap:
        return "bitmap";
    }
    return "picture";
}

std::string describe(const pictures::DecodedPicture& picture) {
    return pictureKindName(picture.kind) + " " + std::to_string(picture.pixels.width) + "x" +
           std::to_string(picture.pixels.height);
}

} // namespace

PictureDecoding::PictureDecoding(std::vector<PictureUse> uses) : uses_(std::move(uses)) {
    for (const PictureUse& use : uses_) {
        // Files are compared by their bytes, not their addresses, by scanning every distinct file
        // found so far.
        const auto same = std::find_if(distinct_.begin(), distinct_.end(), [&](auto file) {
            return std::ranges::equal(file, use.file);
        });
        // For a new file, this index equals the size before the push below, which is the index
        // that file is about to take.
        fileOf_.push_back(same - distinct_.begin());
        if (same != distinct_.end()) continue;
        distinct_.push_back(use.file);
        // The first distinct file gets no thread; finish decodes it on the caller's thread.
        if (distinct_.size() > 1)
            running_.push_back(std::async(std::launch::async, decode, use.file));
    }
}

void PictureDecoding::finish(Library& library, std::vector<Control>& controls) {
    std::vector<Decoded> decoded(distinct_.size());
    std::exception_ptr failure;
    std::size_t failed = 0;
    // Every future is waited on even after a failure, and only the failure with the lowest file
    // index is kept.
    for (std::size_t i = 0; i < distinct_.size(); ++i) {
        try {
            decoded[i] = i == 0 ? decode(distinct_[0]) : running_[i - 1].get();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
                failed = i;
            }
        }
    }
    if (failure) {
        // This finds the first use of the failing file, so the error names the earliest property
        // in design order that uses it.
        const PictureUse& use =
            uses_[std::find(fileOf_.begin(), fileOf_.end(), failed) - fileOf_.begin()];
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            throw LoadError("the " + use.property + " of " +
                            text::quoted(controls[use.control].name) +
                            " cannot be decoded: " + error.what());
        }
    }
    for (std::size_t i = 0; i < uses_.size(); ++i) {
        const PictureUse& use = uses_[i];
        const Decoded& picture = decoded[fileOf_[i]];
        Control& control = controls[use.control];
        control.pictures[use.property] = picture;
        control.properties[use.property] = describe(*picture);
        // The picture counts as seen before when an earlier use shares its file: with fileOf_ {0,
        // 1, 0}, only the third use is marked.
        const bool seenBefore =
            std::find(fileOf_.begin(), fileOf_.begin() + i, fileOf_[i]) != fileOf_.begin() + i;
        library.trace.note(
            "picture", text::quoted(control.name) + "." + use.property + ": " + describe(*picture) +
                           (seenBefore ? " (same file as before, decoded once)" : ""));
    }
}

} // namespace runtime
