#include "corvane/buildinfo/buildinfo.h"

namespace corvane::buildinfo {

// Apart from From so that a program without a generated record can still use the rest.
Info Read(std::string name, std::string version) {
  return From(buildRecord(), std::move(name), std::move(version), linkBuilt(), linkStamp());
}

}  // namespace corvane::buildinfo
