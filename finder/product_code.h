// Product codes: each application that uses the library names itself by
// one. keeper's code leaves everything that differs between applications
// to the product definition file; the other codes belong to applications
// that are served only as far as they share that path.
#pragma once

namespace finder {

inline constexpr int kProductFromDefinition = -1;

}  // namespace finder
