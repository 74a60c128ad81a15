#pragma once

#include <stdexcept>

namespace pgh {

// Raised when a library object is created without a data service.
class TPghLibraryOpenError : public std::runtime_error {
  public:
    TPghLibraryOpenError() : std::runtime_error("Can not open library") {}
};

}  // namespace pgh
