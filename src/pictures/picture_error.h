#pragma once
// The one error that reading or writing a picture file raises: a malformed or truncated
// file, or a picture that the writer cannot produce.
#include <stdexcept>
#include <string>

namespace pictures {

class PictureError : public std::runtime_error {
  public:
    explicit PictureError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace pictures
