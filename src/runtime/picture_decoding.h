#pragma once
// The pictures of a form being created, decoded side by side with the rest of its creation:
// each distinct picture file is decoded once, and its decode starts as soon as it is found to be
// new; the results are gathered when the controls are ready for them.
#include <cstddef>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pictures/decode.h"
#include "runtime/library.h"
#include "runtime/objects.h"

namespace runtime {

// A picture property of a control, and the file stored for it.
struct PictureUse {
    std::size_t control; // index into the form's controls
    std::string property;
    std::span<const std::uint8_t> file;
};

class PictureDecoding {
  public:
    // Starts the decodes: every distinct file but the first on a thread of its own; the first is
    // left to the caller's thread in finish(). The files must outlive the decoding.
    explicit PictureDecoding(std::vector<PictureUse> uses);
    // Waits for any decode still running.
    ~PictureDecoding() = default;

    // Gives each control its pictures and their descriptions, traced. Throws LoadError naming
    // the first picture, in the design's order, that cannot be decoded.
    void finish(Library& library, std::vector<Control>& controls);

  private:
    using Decoded = std::shared_ptr<const pictures::DecodedPicture>;

    std::vector<PictureUse> uses_;
    std::vector<std::span<const std::uint8_t>> distinct_;
    std::vector<std::size_t> fileOf_;           // index into distinct_, per use
    std::vector<std::future<Decoded>> running_; // distinct_[1..], in order
};

} // namespace runtime
